// BFile: a regular file opened for reading, writing or both.
//
// Model: the object owns one descriptor from SetTo until Unset or its
// destruction. Only regular files are opened: a directory gives
// B_IS_A_DIRECTORY and any other kind of node (a FIFO, a device) gives
// B_NOT_ALLOWED, without blocking on it. A file created here gets mode 0666
// less the umask. Reads and writes return the bytes moved or a negative
// status; a write on a file opened read-only (or a read on one opened
// write-only) gives B_PERMISSION_DENIED and touches nothing. Every system error
// is turned into a status code. Used by one thread at a time.
#pragma once

#include <DataIO.h>
#include <StorageDefs.h>

class BFile : public BPositionIO {
public:
	BFile();
	BFile(const char* path, uint32 openMode);
	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;
	~BFile() override;

	status_t InitCheck() const;
	status_t SetTo(const char* path, uint32 openMode);
	void Unset();

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t GetSize(off_t* size) const override;
	status_t SetSize(off_t size) override;

	// Flushes the file's data to the device.
	status_t Sync();

private:
	int fFd;
	uint32 fMode;
	status_t fStatus;
};
