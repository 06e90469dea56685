/*
 * Builds and takes apart absolute paths as text. SetTo does the main work: it joins current
 * directory, path and leaf, normalises when asked or needed, checks lengths and only then stores
 * the string. Append and GetParent go through it too, so in a set object fPath starts with '/' and
 * has no trailing slash unless it is the root. Leaf and GetParent rely on that when they look for
 * the last slash.
 */
#include <Path.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

bool NeedsNormalizing(std::string_view path)
{
	// The root alone may end in a slash, hence the size test.
	if (path.size() > 1 && path.back() == '/')
		return true;
	if (path.find("//") != std::string_view::npos)
		return true;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string_view::npos)
			end = path.size();
		std::string_view component = path.substr(start, end - start);
		if (component == "." || component == "..")
			return true;
		start = end + 1;
	}
	return false;
}

// Drops empty and "." components and resolves ".." against the component
// before it; ".." at the root stays at the root.
std::string Normalize(std::string_view absolute)
{
	// The parts are views into the argument, joined into a new string at the end: "/a/../../b"
	// pushes a, pops it, ignores the second ".." and gives "/b".
	std::vector<std::string_view> parts;
	size_t start = 0;
	while (start <= absolute.size()) {
		size_t end = absolute.find('/', start);
		if (end == std::string_view::npos)
			end = absolute.size();
		std::string_view component = absolute.substr(start, end - start);
		if (component == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!component.empty() && component != ".")
			parts.push_back(component);
		start = end + 1;
	}
	if (parts.empty())
		return "/";
	std::string result;
	for (std::string_view part : parts) {
		result += '/';
		result += part;
	}
	return result;
}

status_t CheckLengths(const std::string& path)
{
	// Both limits count the terminating zero, so a name of 255 bytes passes and one of 256 fails.
	if (path.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	size_t start = 0;
	while (start < path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (end - start >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;
		start = end + 1;
	}
	return B_OK;
}

} // namespace

BPath::BPath() : fStatus(B_NO_INIT)
{
}

BPath::BPath(const char* path, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	SetTo(path, leaf, normalize);
}

BPath::~BPath() = default;

status_t BPath::InitCheck() const
{
	return fStatus;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;

	std::string full;
	if (path[0] != '/') {
		std::vector<char> cwd(B_PATH_NAME_LENGTH);
		if (getcwd(cwd.data(), cwd.size()) == nullptr)
			return fStatus = status_from_errno(errno);
		full = cwd.data();
		full += '/';
	}
	full += path;
	if (leaf != nullptr && leaf[0] != '\0') {
		full += '/';
		full += leaf;
	}

	if (normalize || NeedsNormalizing(full))
		full = Normalize(full);

	// Checked after normalising, so components that were dropped do not count towards the limits.
	status_t lengths = CheckLengths(full);
	if (lengths != B_OK)
		return fStatus = lengths;

	fPath = std::move(full);
	return fStatus = B_OK;
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/') {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// SetTo clears fPath before it reads its arguments, so it must be given a copy.
	std::string current = fPath;
	return SetTo(current.c_str(), path, normalize);
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/" this points at the terminating zero, giving "".
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/") {
		parent->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	size_t slash = fPath.rfind('/');
	// "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/". The copy lets `parent` be
	// this object.
	std::string up = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	return parent->SetTo(up.c_str());
}
