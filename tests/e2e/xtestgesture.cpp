// Sends a pointer gesture through XTest in one burst, with no time between
// its events, as scripted input and remote desktops deliver them: the
// program finds the press and its release (and the moves between) queued
// together.
//
// Usage: xtestgesture BUTTON X Y [X Y]...
//   moves to the first point, presses BUTTON, moves through the other
//   points and releases there; all but the first move go out in one flush.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
	if (argc < 4 || argc % 2 != 0) {
		std::fprintf(stderr, "usage: xtestgesture BUTTON X Y [X Y]...\n");
		return 2;
	}
	int screenNumber = 0;
	xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
	if (xcb_connection_has_error(connection) != 0) {
		std::fprintf(stderr, "xtestgesture: no display\n");
		return 1;
	}
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
	for (int i = 0; i < screenNumber && screens.rem > 0; i++)
		xcb_screen_next(&screens);
	const xcb_window_t root = screens.data->root;
	const auto button = uint8_t(std::atoi(argv[1]));
	std::vector<std::pair<int16_t, int16_t>> points;
	for (int i = 2; i + 1 < argc; i += 2)
		points.emplace_back(int16_t(std::atoi(argv[i])), int16_t(std::atoi(argv[i + 1])));

	auto move = [&](std::pair<int16_t, int16_t> point) {
		xcb_test_fake_input(
		    connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, point.first, point.second, 0);
	};
	// The pointer reaches the first point (and the window under it sees it
	// there) before the burst.
	move(points.front());
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
	xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, root, 0, 0, 0);
	for (size_t i = 1; i < points.size(); i++)
		move(points[i]);
	xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, root, 0, 0, 0);
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
	xcb_disconnect(connection);
	return 0;
}
