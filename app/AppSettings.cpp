/*
 * Fills the settings record from kSettingKeys and finds the table entry for a size field.
 */
#include "AppSettings.h"

#include <cassert>

ClipfenSettings::ClipfenSettings()
{
	SetDefaults();
}

void ClipfenSettings::SetDefaults()
{
	// Channels gather in a plain colour because the atomic one is replaced whole; alpha has no key
	// and stays 255.
	rgb_color color {0, 0, 0, 255};
	for (const SettingKey& key : kSettingKeys) {
		if (const auto* option = std::get_if<OptionSetting>(&key.value))
			this->*option->field = option->fallback;
		else if (const auto* size = std::get_if<SizeSetting>(&key.value))
			this->*size->field = size->fallback;
		else if (const auto* channel = std::get_if<ColorChannelSetting>(&key.value))
			color.*channel->channel = channel->fallback;
	}
	bgColor = color;
}

// The field must be one the table lists: defWidth gives fallback 150, range 10 to 300.
const SizeSetting& size_setting(std::atomic<float> ClipfenSettings::*field)
{
	const SizeSetting* found = nullptr;
	for (const SettingKey& key : kSettingKeys) {
		const SizeSetting* size = std::get_if<SizeSetting>(&key.value);
		if (size != nullptr && size->field == field)
			found = size;
	}
	assert(found != nullptr && "every size field of the record has a key");
	return *found;
}
