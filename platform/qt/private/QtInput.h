// Translation of Qt's buttons, modifiers and keys into the kit's values, and
// the click counting that turns presses into "clicks" counts.
//
// Model: pure functions and a small value class; no Qt windowing state is
// read, so the tables are testable without a display. ClickCounter is used on
// Qt's thread only.
#pragma once

#include <SupportDefs.h>

#include <QPointF>
#include <QString>
#include <Qt>

#include <string>

// Left is primary, right secondary, middle tertiary; other buttons are dropped.
uint32 KitButtons(Qt::MouseButtons buttons);

// Shift gives B_SHIFT_KEY; Control gives B_COMMAND_KEY | B_CONTROL_KEY, so the
// shortcuts a Linux user types with Control (copy, paste, select all) reach the
// kit as the Command shortcuts its text views handle; Alt gives B_OPTION_KEY
// and Meta (the logo key) B_MENU_KEY.
uint32 KitModifiers(Qt::KeyboardModifiers modifiers);

// The "bytes" of a key message: a kit key code for the editing and navigation
// keys, else the UTF-8 of the typed text. A letter typed with Control (whose
// text is a control character) gives the letter itself. Empty for keys that
// type nothing (a modifier alone), which then post no message.
std::string KitKeyBytes(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers);

// Counts presses of the same button close together in time and place as one
// multi-click: the second press within the interval is a double click.
class ClickCounter {
public:
	ClickCounter(bigtime_t intervalMicros, qreal maxDistance);

	// Returns the click count of a press of `button` at `where` at `when`.
	int32 Press(uint32 button, QPointF where, bigtime_t when);

private:
	bigtime_t fInterval;
	qreal fMaxDistance;
	uint32 fLastButton = 0;
	QPointF fLastWhere;
	bigtime_t fLastWhen = 0;
	int32 fClicks = 0;
};
