// Byte streams: BDataIO (sequential), BPositionIO (seekable), and two
// in-memory streams, BMemoryIO over a caller's buffer and BMallocIO over a
// buffer it grows itself.
//
// Model: a stream is used by one thread at a time. BMemoryIO never owns its
// buffer, which must outlive it; it reads up to its size and writes up to the
// buffer's length, never beyond. BMallocIO owns its buffer and grows it on
// writes, filling any gap before a write position with zeros. Positions may
// lie past the end; reading there gives 0 bytes.
#pragma once

#include <SupportDefs.h>

#include <vector>

class BDataIO {
public:
	BDataIO() = default;
	virtual ~BDataIO();

	// Return the number of bytes moved (possibly fewer than asked), or a
	// negative status.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);

	// Loop until every byte is moved; B_OK, or an error (B_IO_ERROR on an early
	// end of stream for a read).
	status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
	status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);

	virtual status_t Flush();
};

class BPositionIO : public BDataIO {
public:
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or
	// a negative status.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(void* data, size_t length);
	BMemoryIO(const void* data, size_t length); // read-only

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	char* fData;
	size_t fLength;
	size_t fCapacity;
	off_t fPosition = 0;
	bool fReadOnly;
};

class BMallocIO : public BPositionIO {
public:
	BMallocIO();
	~BMallocIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	const void* Buffer() const;
	size_t BufferLength() const;

private:
	std::vector<char> fData;
	off_t fPosition = 0;
};
