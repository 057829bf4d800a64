#!/usr/bin/env bash
# Writes anew the .tar.gz or .zip ARCHIVE that cpack has just packed (cmake/RepackArchive.cmake):
#   repack_archive.sh ARCHIVE CMAKE
# CPack's archive writer stores who packed: the names and numbers of the owner and group of each
# entry of a .tar.gz, a uid/gid field in each entry of a .zip. It also lists a directory of the
# .tar.gz once for each package that has files in it. There is no setting against any of that,
# so the archive is unpacked (by CMAKE -E tar, which reads both kinds) and packed again:
#   - the .tar.gz by GNU tar: every entry owned by 0 and group 0, by number and without names,
#     each directory once, in the order of the names, then gzip -9n (no name, no time);
#   - the .zip by Info-ZIP's zip -X: no extra fields, so no uid/gid and no Unix times; its times
#     are DOS times, taken in UTC, of the even second at or after each file's time;
#   - directories and programs rwxr-xr-x, every other file rw-r--r--, whatever the umask; every
#     entry carries SOURCE_DATE_EPOCH when it is set, else the time it had.
# The new archive replaces the old one, rw-r--r--.
set -euo pipefail
archive="$1"
cmake="$2"

work="$(mktemp -d "$(dirname "$archive")/repack.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
(cd "$work/files" && "$cmake" -E tar xf "$archive")

# Every entry of the archive lies under one top folder.
tops=()
while IFS= read -r -d '' top; do
  tops+=("${top#./}")
done < <(cd "$work/files" && find . -mindepth 1 -maxdepth 1 -print0 | LC_ALL=C sort -z)
[[ ${#tops[@]} -eq 1 && -d "$work/files/${tops[0]}" ]] ||
  { echo "repack_archive.sh: $archive does not hold exactly one top folder" >&2; exit 1; }

find "$work/files" -type d -exec chmod 755 {} +
find "$work/files" -type f -perm -u=x -exec chmod 755 {} +
find "$work/files" -type f ! -perm -u=x -exec chmod 644 {} +
times=()
if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
  find "$work/files" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
  # tar is told the time as well: under faketime it reads the files' times shifted.
  times=(--mtime="@$SOURCE_DATE_EPOCH")
fi

# Under the archive's own name: zip adds .zip to a name without it.
new="$work/$(basename "$archive")"
case "$archive" in
  *.tar.gz)
    tar -C "$work/files" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner "${times[@]}" \
      -cf - -- "${tops[0]}" | gzip -9n >"$new"
    ;;
  *.zip)
    command -v zip >/dev/null ||
      { echo "repack_archive.sh: the .zip is written with Info-ZIP's zip, which is in the package zip: install it" >&2; exit 1; }
    (cd "$work/files" && find "${tops[0]}" -type f | LC_ALL=C sort | TZ=UTC0 zip -X -D -9 -q -@ "$new")
    ;;
  *)
    echo "repack_archive.sh: $archive is neither a .tar.gz nor a .zip" >&2
    exit 1
    ;;
esac
chmod 644 "$new"
mv -f "$new" "$archive"
