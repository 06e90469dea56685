// A Wayland client that gives the compositor's seat a virtual pointer and a
// virtual keyboard, so that a headless compositor sends real wl_pointer and
// wl_keyboard events to the programs under test. It reads one command a line
// on stdin and answers "ok" on stdout once the compositor has taken it (after
// a round trip), or "error: ..." for a command it does not understand:
//   move X Y          pointer to layout point (X, Y)
//   down B / up B     press / release button B (1 left, 2 middle, 3 right)
//   click B           press and release in one batch, with no gap
//   key NAME          press and release the key of keysym NAME (Escape, Return)
//   ctrl NAME         the same with Control held (ctrl v)
//   type TEXT         press and release the key of each character of TEXT
//   token APP_ID      an xdg-activation token for APP_ID, as a launcher gets
//                     one to hand to the program it starts: "ok TOKEN"
//
// Usage: wlinput WIDTH HEIGHT   (the layout's size, for absolute motion)
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

struct Globals {
	wl_seat* seat = nullptr;
	zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
	zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
	xdg_activation_v1* activation = nullptr;
};

void HandleGlobal(
    void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
	auto* globals = static_cast<Globals*>(data);
	if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
		globals->seat
		    = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
	} else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
		globals->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
		    wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
	} else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
		globals->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
		    wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
	} else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
		globals->activation = static_cast<xdg_activation_v1*>(
		    wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
	}
	(void)version;
}

void HandleGlobalRemove(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener kRegistryListener {HandleGlobal, HandleGlobalRemove};

uint32_t Now()
{
	using namespace std::chrono;
	return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::optional<uint32_t> Button(int number)
{
	switch (number) {
	case 1:
		return BTN_LEFT;
	case 2:
		return BTN_MIDDLE;
	case 3:
		return BTN_RIGHT;
	default:
		return std::nullopt;
	}
}

class Keyboard {
public:
	bool Create(zwp_virtual_keyboard_manager_v1* manager, wl_seat* seat)
	{
		fContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
		if (fContext == nullptr)
			return false;
		// The default rules, model and layout (evdev, pc105, us).
		fKeymap = xkb_keymap_new_from_names(fContext, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
		if (fKeymap == nullptr)
			return false;
		char* text = xkb_keymap_get_as_string(fKeymap, XKB_KEYMAP_FORMAT_TEXT_V1);
		if (text == nullptr)
			return false;
		size_t size = std::strlen(text) + 1;
		int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
		bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
		std::free(text);
		if (!written) {
			if (fd >= 0)
				close(fd);
			return false;
		}
		fKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
		zwp_virtual_keyboard_v1_keymap(
		    fKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
		close(fd);
		return true;
	}

	// The evdev code of the key whose first level gives keysym (a key of the
	// main group without Shift); nothing when no key does.
	std::optional<uint32_t> CodeFor(xkb_keysym_t keysym) const
	{
		for (xkb_keycode_t code = xkb_keymap_min_keycode(fKeymap);
		     code <= xkb_keymap_max_keycode(fKeymap); code++) {
			const xkb_keysym_t* syms = nullptr;
			int count = xkb_keymap_key_get_syms_by_level(fKeymap, code, 0, 0, &syms);
			if (count == 1 && syms[0] == keysym && code >= 8)
				return code - 8;
		}
		return std::nullopt;
	}

	void Tap(uint32_t code)
	{
		zwp_virtual_keyboard_v1_key(fKeyboard, Now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
		zwp_virtual_keyboard_v1_key(fKeyboard, Now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
	}

	// Taps `code` with Control held: the Control key goes down and the
	// modifier state says so before the key, and both are undone after it.
	bool TapWithControl(uint32_t code)
	{
		std::optional<uint32_t> control = CodeFor(XKB_KEY_Control_L);
		const xkb_mod_index_t index = xkb_keymap_mod_get_index(fKeymap, XKB_MOD_NAME_CTRL);
		if (!control || index == XKB_MOD_INVALID)
			return false;
		zwp_virtual_keyboard_v1_key(fKeyboard, Now(), *control, WL_KEYBOARD_KEY_STATE_PRESSED);
		zwp_virtual_keyboard_v1_modifiers(fKeyboard, 1u << index, 0, 0, 0);
		Tap(code);
		zwp_virtual_keyboard_v1_key(fKeyboard, Now(), *control, WL_KEYBOARD_KEY_STATE_RELEASED);
		zwp_virtual_keyboard_v1_modifiers(fKeyboard, 0, 0, 0, 0);
		return true;
	}

private:
	xkb_context* fContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	zwp_virtual_keyboard_v1* fKeyboard = nullptr;
};

void HandleTokenDone(void* data, xdg_activation_token_v1*, const char* token)
{
	*static_cast<std::string*>(data) = token;
}

const xdg_activation_token_v1_listener kTokenListener {HandleTokenDone};

// Asks for an activation token with no seat, serial or surface: what a
// launcher gets where the compositor trusts it.
std::string ActivationToken(
    wl_display* display, xdg_activation_v1* activation, const std::string& appId)
{
	std::string token;
	xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
	xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
	if (!appId.empty())
		xdg_activation_token_v1_set_app_id(request, appId.c_str());
	xdg_activation_token_v1_commit(request);
	while (token.empty() && wl_display_roundtrip(display) >= 0) { }
	xdg_activation_token_v1_destroy(request);
	return token;
}

struct Devices {
	wl_display* display;
	zwlr_virtual_pointer_v1* pointer;
	Keyboard& keyboard;
	xdg_activation_v1* activation;
	uint32_t width;
	uint32_t height;
};

// A command's answer line: "ok", with a value for some, or "error: " and why.
std::string Ok(const std::string& value = {})
{
	return value.empty() ? "ok" : "ok " + value;
}

std::string Error(const std::string& why)
{
	return "error: " + why;
}

// Runs one command line.
std::string Run(const std::string& line, Devices& devices)
{
	zwlr_virtual_pointer_v1* pointer = devices.pointer;
	Keyboard& keyboard = devices.keyboard;
	const uint32_t width = devices.width;
	const uint32_t height = devices.height;
	std::istringstream words(line);
	std::string command;
	words >> command;
	if (command == "move") {
		long x = -1;
		long y = -1;
		if (!(words >> x >> y) || x < 0 || y < 0 || x > long(width) || y > long(height))
			return Error("move needs a point inside the layout");
		zwlr_virtual_pointer_v1_motion_absolute(
		    pointer, Now(), uint32_t(x), uint32_t(y), width, height);
		zwlr_virtual_pointer_v1_frame(pointer);
		return Ok();
	}
	if (command == "down" || command == "up" || command == "click") {
		int number = 0;
		words >> number;
		std::optional<uint32_t> button = Button(number);
		if (!button)
			return Error("no button " + std::to_string(number));
		if (command != "up") {
			zwlr_virtual_pointer_v1_button(
			    pointer, Now(), *button, WL_POINTER_BUTTON_STATE_PRESSED);
			zwlr_virtual_pointer_v1_frame(pointer);
		}
		if (command != "down") {
			zwlr_virtual_pointer_v1_button(
			    pointer, Now(), *button, WL_POINTER_BUTTON_STATE_RELEASED);
			zwlr_virtual_pointer_v1_frame(pointer);
		}
		return Ok();
	}
	if (command == "key" || command == "ctrl") {
		std::string name;
		words >> name;
		xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
		std::optional<uint32_t> code
		    = keysym != XKB_KEY_NoSymbol ? keyboard.CodeFor(keysym) : std::nullopt;
		if (!code)
			return Error("no key " + name);
		if (command == "key")
			keyboard.Tap(*code);
		else if (!keyboard.TapWithControl(*code))
			return Error("no Control key in the keymap");
		return Ok();
	}
	if (command == "token") {
		std::string appId;
		words >> appId;
		if (devices.activation == nullptr)
			return Error("the compositor offers no xdg_activation_v1");
		return Ok(ActivationToken(devices.display, devices.activation, appId));
	}
	if (command == "type") {
		std::string text;
		words >> text;
		for (char character : text) {
			std::optional<uint32_t> code
			    = keyboard.CodeFor(xkb_utf32_to_keysym(uint32_t(uint8_t(character))));
			if (!code)
				return Error(std::string("no key types ") + character);
			keyboard.Tap(*code);
		}
		return Ok();
	}
	return Error("unknown command " + command);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: wlinput WIDTH HEIGHT\n");
		return 2;
	}
	uint32_t width = uint32_t(std::strtoul(argv[1], nullptr, 10));
	uint32_t height = uint32_t(std::strtoul(argv[2], nullptr, 10));
	wl_display* display = wl_display_connect(nullptr);
	if (display == nullptr) {
		std::fprintf(stderr, "wlinput: no Wayland display\n");
		return 1;
	}
	Globals globals;
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kRegistryListener, &globals);
	wl_display_roundtrip(display);
	if (globals.seat == nullptr || globals.pointerManager == nullptr
	    || globals.keyboardManager == nullptr) {
		std::fprintf(stderr, "wlinput: the compositor offers no seat or no virtual devices\n");
		return 1;
	}
	zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
	    globals.pointerManager, globals.seat);
	Keyboard keyboard;
	if (!keyboard.Create(globals.keyboardManager, globals.seat)) {
		std::fprintf(stderr, "wlinput: no keymap\n");
		return 1;
	}
	if (wl_display_roundtrip(display) < 0) {
		std::fprintf(stderr, "wlinput: the compositor refused the devices\n");
		return 1;
	}
	std::cout << "ready" << std::endl;

	Devices devices {display, pointer, keyboard, globals.activation, width, height};
	std::string line;
	while (std::getline(std::cin, line)) {
		std::string answer = Run(line, devices);
		if (wl_display_roundtrip(display) < 0) {
			std::cout << "error: the connection failed" << std::endl;
			return 1;
		}
		std::cout << answer << std::endl;
	}
	wl_display_disconnect(display);
	return 0;
}
