// The surroundings a benchmark runs the program in: a settings folder of its
// own (XDG_CONFIG_HOME), and the headless desktop installed as the desktop.
#pragma once

#include <DataIO.h>
#include <HeadlessDesktop.h>
#include <Message.h>

#include <cstdlib>
#include <fstream>
#include <string>

struct BenchProgram {
	std::string directory;
	HeadlessDesktop* desktop = nullptr;
};

// Makes a new folder from `pattern` (a mkdtemp template), has the program
// take its settings from there and installs a headless desktop; aborts when
// any of it fails. The desktop stays installed for the rest of the process.
inline BenchProgram SetUpBenchProgram(std::string pattern)
{
	if (mkdtemp(pattern.data()) == nullptr)
		std::abort();
	setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
	auto* desktop = new HeadlessDesktop;
	if (desktop->InitCheck() != B_OK)
		std::abort();
	Desktop::Install(desktop);
	return {pattern, desktop};
}

// Writes `settings` flattened to the file at `path`, replacing it; aborts
// when it cannot.
inline void WriteSettingsFile(const std::string& path, const BMessage& settings)
{
	BMallocIO flat;
	if (settings.Flatten(&flat) != B_OK)
		std::abort();
	std::ofstream out(path, std::ios::binary);
	out.write(static_cast<const char*>(flat.Buffer()), std::streamsize(flat.BufferLength()));
	if (!out)
		std::abort();
}
