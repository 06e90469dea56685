// The panel that fills the preferences window: title, credit and separator,
// the four option check boxes, the two default-size fields, the background
// colour picker and the CANCEL and OK buttons. It takes its values from the
// settings when it is made and handles no messages: its controls report to
// the window.
#pragma once

#include <View.h>

class BButton;
class BCheckBox;
class BColorControl;
class BTextControl;

enum : uint32 {
	kSaveDataToggled = 'stxt',
	kResizeToFitToggled = 'spot',
	kFontAttributesToggled = 'fatr',
	kRemoveConfirmToggled = 'scnf',
	kBackgroundColorChanged = 'bgcl',
	kOkPressed = 'btny',
	kCancelPressed = 'btnn',
};

class CLFNPrefPanel : public BView {
public:
	explicit CLFNPrefPanel(BRect frame);
	~CLFNPrefPanel() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	// The texts it draws, before its controls.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	BColorControl* colorControl;
	BTextControl* widthText;
	BTextControl* heightText;
	BCheckBox* saveCheck;
	BCheckBox* sizeCheck;
	BCheckBox* attrCheck;
	BCheckBox* removeCheck;
	BButton* okButton;
	BButton* cancelButton;
};
