"""The Python example of README.md runs, and lists exactly the planets whose FC begins with its
code."""

import os
import re
import subprocess
import sys

from conftest import decode_planet


def readme_script():
    with open(os.path.join(os.environ.get("ZARN_SOURCE_DIR", "."), "README.md")) as readme:
        text = readme.read()
    section = text[text.index("### From Python"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_readme_script_lists_the_planets_of_a_code(game_dir):
    script = readme_script()
    # The sample game holds planets of each of these codes.
    for code in ("ATT", "X", "bum"):
        done = subprocess.run([sys.executable, "-c", script, game_dir.path, code],
                              capture_output=True, check=True,
                              env=dict(os.environ, PYTHONIOENCODING="utf-8"))
        expected = "".join(f"{n} {decode_planet(record)['fc']}\n"
                           for n, record in enumerate(game_dir.planets, 1)
                           if decode_planet(record)["fc"].startswith(code))
        assert done.stdout.decode("utf-8") == expected and done.stderr == b""
        assert expected != ""
