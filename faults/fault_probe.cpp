// Drives the stdio calls that the fault shim intercepts and prints what the C library answered,
// one word per call, so that a test can see a fault without zarn's own handling in between.
//
//   fault_probe write FILE OFFSET TEXT...  opens FILE "rb+", seeks to OFFSET, writes each TEXT
//                                          with one fwrite, closes
//   fault_probe write-unbuffered ...       the same on an unbuffered stream
//   fault_probe read FILE                  opens FILE "rb" and calls fgets with size 4 until it
//                                          returns null, then closes
//   fault_probe fread FILE SIZE CALLS      opens FILE "rb" and makes CALLS freads of SIZE bytes,
//                                          then closes
//   fault_probe pwrite FILE OFFSET TEXT... opens FILE with open(), writes each TEXT with one
//                                          pwrite at OFFSET and after, closes with close();
//                                          a TEXT "@sync" calls fdatasync instead
//   fault_probe flush FILE TEXT...         opens FILE "wb", writes and flushes each TEXT, closes
//   fault_probe new SIZE...                allocates each SIZE with new[] and frees it again
// Output, for example: "open ok" "fwrite 1" "fwrite 0 ferror errno 5" "fclose 0", one per line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void PrintError(const char *what, FILE *stream) {
  printf("%s%s errno %d\n", what, stream != nullptr && ferror(stream) ? " ferror" : "", errno);
}

int Write(const char *path, bool buffered, long offset, char **texts, int count) {
  FILE *stream = fopen(path, "rb+");
  if (stream == nullptr) {
    PrintError("open failed", nullptr);
    return 1;
  }
  printf("open ok\n");
  if (!buffered) {
    setvbuf(stream, nullptr, _IONBF, 0);
  }
  fseek(stream, offset, SEEK_SET);
  for (int i = 0; i < count; ++i) {
    errno = 0;
    if (fwrite(texts[i], strlen(texts[i]), 1, stream) == 1) {
      printf("fwrite 1\n");
    } else {
      PrintError("fwrite 0", stream);
    }
  }
  errno = 0;
  int closed = fclose(stream);
  if (closed == 0) {
    printf("fclose 0\n");
  } else {
    PrintError("fclose EOF", nullptr);
  }
  return 0;
}

int Read(const char *path) {
  FILE *stream = fopen(path, "rb");
  if (stream == nullptr) {
    PrintError("open failed", nullptr);
    return 1;
  }
  printf("open ok\n");
  char piece[4];
  int pieces = 0;
  while (fgets(piece, sizeof piece, stream) != nullptr) {
    ++pieces;
  }
  printf("fgets %d then null%s%s\n", pieces, feof(stream) ? " feof" : "",
         ferror(stream) ? " ferror" : "");
  fclose(stream);
  return 0;
}

int Fread(const char *path, size_t size, long calls) {
  FILE *stream = fopen(path, "rb");
  if (stream == nullptr) {
    PrintError("open failed", nullptr);
    return 1;
  }
  printf("open ok\n");
  char *bytes = new char[size > 0 ? size : 1];
  for (long i = 0; i < calls; ++i) {
    errno = 0;
    const size_t read = fread(bytes, 1, size, stream);
    const int error = errno;
    printf("fread %zu%s%s", read, ferror(stream) ? " ferror" : "", feof(stream) ? " feof" : "");
    if (error != 0) {
      printf(" errno %d", error);
    }
    printf("\n");
  }
  delete[] bytes;
  fclose(stream);
  return 0;
}

int Pwrite(const char *path, long offset, char **texts, int count) {
  const int fd = open(path, O_RDWR);
  if (fd < 0) {
    PrintError("open failed", nullptr);
    return 1;
  }
  printf("open ok\n");
  for (int i = 0; i < count; ++i) {
    errno = 0;
    if (strcmp(texts[i], "@sync") == 0) {
      if (fdatasync(fd) == 0) {
        printf("fdatasync 0\n");
      } else {
        PrintError("fdatasync -1", nullptr);
      }
      continue;
    }
    const ssize_t written = pwrite(fd, texts[i], strlen(texts[i]), offset);
    if (written < 0) {
      PrintError("pwrite -1", nullptr);
    } else {
      printf("pwrite %zd\n", written);
      offset += written;
    }
  }
  errno = 0;
  if (close(fd) == 0) {
    printf("close 0\n");
  } else {
    PrintError("close -1", nullptr);
  }
  return 0;
}

int Flush(const char *path, char **texts, int count) {
  FILE *stream = fopen(path, "wb");
  if (stream == nullptr) {
    PrintError("open failed", nullptr);
    return 1;
  }
  printf("open ok\n");
  for (int i = 0; i < count; ++i) {
    fputs(texts[i], stream);
    errno = 0;
    if (fflush(stream) == 0) {
      printf("fflush 0\n");
    } else {
      PrintError("fflush EOF", stream);
    }
  }
  printf("fclose %s\n", fclose(stream) == 0 ? "0" : "EOF");
  return 0;
}

// Kept, so that the compiler cannot leave out the allocation of a block nobody uses.
char *volatile allocated = nullptr;

int Allocate(char **sizes, int count) {
  for (int i = 0; i < count; ++i) {
    try {
      allocated = new char[strtoul(sizes[i], nullptr, 10)];
      delete[] allocated;
      printf("new ok\n");
    } catch (const std::bad_alloc &) {
      printf("new bad_alloc\n");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool unbuffered = argc >= 2 && strcmp(argv[1], "write-unbuffered") == 0;
  if (argc >= 4 && (strcmp(argv[1], "write") == 0 || unbuffered)) {
    return Write(argv[2], !unbuffered, strtol(argv[3], nullptr, 10), argv + 4, argc - 4);
  }
  if (argc == 3 && strcmp(argv[1], "read") == 0) {
    return Read(argv[2]);
  }
  if (argc == 5 && strcmp(argv[1], "fread") == 0) {
    return Fread(argv[2], strtoul(argv[3], nullptr, 10), strtol(argv[4], nullptr, 10));
  }
  if (argc >= 4 && strcmp(argv[1], "pwrite") == 0) {
    return Pwrite(argv[2], strtol(argv[3], nullptr, 10), argv + 4, argc - 4);
  }
  if (argc >= 3 && strcmp(argv[1], "flush") == 0) {
    return Flush(argv[2], argv + 3, argc - 3);
  }
  if (argc >= 2 && strcmp(argv[1], "new") == 0) {
    return Allocate(argv + 2, argc - 2);
  }
  fprintf(stderr,
          "usage: fault_probe write|write-unbuffered|pwrite FILE OFFSET TEXT... | read FILE | "
          "fread FILE SIZE CALLS | flush FILE TEXT... | new SIZE...\n");
  return 2;
}
