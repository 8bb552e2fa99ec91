// The files velkarnctl is told to write or read. A script names all sorts of
// things as a file: a new name, a backup to replace, `-` for standard output
// or input, a FIFO or /dev/stdout that another process reads, a device node.
// Only a regular file is replaced (through a temporary file and a rename, so
// a failure leaves the old one whole) and only a missing name is created; a
// FIFO, a pipe or a character device is written into as a stream; anything
// else is refused with the reason, and nothing is written.
//
// Every failure is worded "FILE: reason", with the system's reason where the
// system gave one.
//
// Thread safety: the functions keep no state; any thread.
#pragma once

#include "platform/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

// The name that stands for standard output (export) or standard input
// (import).
inline constexpr const char* kStandardStream = "-";

// The largest profile file read from a stream: well above any file the
// keyboard's memory can fill, small enough not to exhaust memory.
constexpr size_t kMaxStreamedProfileFile = 16u * 1024u * 1024u;

// Writes bytes to path (kStandardStream: standard output). Empty when all of
// it was written, else "path: reason".
std::string WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes);

// Whether path must be read as a stream by velkarnctl itself (standard
// input, a FIFO, a character device) rather than handed on as a file name.
bool IsStreamSource(const std::string& path);

// Reads the whole stream at path (kStandardStream: standard input), at most
// maxSize bytes. Empty when read, else "path: reason".
std::string ReadInputStream(const std::string& path, std::vector<uint8_t>& out,
                            size_t maxSize = kMaxStreamedProfileFile);

// path made absolute against the current folder. nullopt, with `error` set,
// when the current folder is gone or cannot be named.
std::optional<std::string> AbsolutePath(const std::string& path, std::string& error);

// How a file is shown in messages: "standard output" / "standard input" for
// `-`, else the name itself.
std::string ShownFileName(const std::string& path, bool output);

} // namespace velkarn
