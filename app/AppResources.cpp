/*
 * Builds the resource table once, on first use, and registers the address of that one static
 * object, which stays valid until the process exits.
 */
#include "AppResources.h"

#include "AppIcons.h"
#include "CLFNApp.h"

#include <AppDefs.h>

const app_resources& clipfen_resources()
{
	static const app_resources resources = [] {
		app_resources table;
		table.signature = kClipfenSignature;
		table.file_type = "application/x-vnd.Be-elfexecutable";
		table.app_flags = B_EXCLUSIVE_LAUNCH;
		table.version.major = 1;
		table.version.middle = 2;
		table.version.minor = 0;
		table.version.variety = B_APPV_FINAL;
		table.version.internal = 0;
		table.version.short_info = "Version 1.2";
		table.version.long_info = "Clipfen 1.2: a board for text clippings";
		table.large_icon = kLargeIcon;
		table.mini_icon = kMiniIcon;
		return table;
	}();
	return resources;
}

// Returning the signature lets this call be BApplication's constructor argument, so registration
// comes before the base constructor runs.
const char* register_clipfen_resources()
{
	register_app_resources(&clipfen_resources());
	return kClipfenSignature;
}
