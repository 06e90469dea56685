// Open modes and name limits shared by the storage kit's classes.
//
// An open mode is one access mode (B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE)
// combined with any of the flags below it.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_ACCESS_MODE_MASK = 0x0003,

	// Creates the file when it is missing.
	B_CREATE_FILE = 0x0100,
	// Truncates the file to zero bytes when it is opened.
	B_ERASE_FILE = 0x0200,
	// With B_CREATE_FILE: fails with B_FILE_EXISTS when the entry exists.
	B_FAIL_IF_EXISTS = 0x0400,
	// Every write goes to the end of the file.
	B_OPEN_AT_END = 0x0800,
};

// The longest path (with its terminating zero) and the longest single name
// (with its terminating zero) the storage kit accepts.
constexpr size_t B_PATH_NAME_LENGTH = 4096;
constexpr size_t B_FILE_NAME_LENGTH = 256;
