// The headless desktop for the font and text view tests: made and installed
// once per test program, before the first test, so that every test (and the
// default fonts, made on first use) measures with the same fixed font
// (DejaVu Sans, loaded from its file).
#pragma once

#include <HeadlessDesktop.h>

#include <gtest/gtest.h>

inline HeadlessDesktop& TextTestDesktop()
{
	static HeadlessDesktop* desktop = [] {
		auto* made = new HeadlessDesktop;
		Desktop::Install(made);
		return made;
	}();
	return *desktop;
}

class TextTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override { TextTestDesktop(); }
};

inline ::testing::Environment* const kTextTestEnvironment
    = ::testing::AddGlobalTestEnvironment(new TextTestEnvironment);
