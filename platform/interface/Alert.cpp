// BAlert: layout, the choice of a button and the blocking Go.
#include <Alert.h>

#include <Accessibility.h>
#include <AlertView.h>
#include <Application.h>
#include <Button.h>
#include <Font.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace {

constexpr uint32 kButtonChosen = 'alBc';
constexpr float kMargin = AlertView::kMargin;
constexpr float kIconSide = AlertView::kIconSide;
constexpr float kButtonGap = 8;
constexpr float kUsualButtonWidth = 75;
constexpr float kContentWidth = 340;
constexpr bigtime_t kPollInterval = 10000;

} // namespace

struct BAlert::Reply {
	std::atomic<bool> done {false};
	std::atomic<int32> index {-1};
};

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
    const char* button3, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kContentWidth - 1, 99), title, B_MODAL_WINDOW,
        B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fReply(std::make_shared<Reply>())
{
	BFont font(be_plain_font);
	font_height height;
	font.GetHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent + height.leading);

	std::vector<const char*> labels;
	for (const char* label : {button1, button2, button3}) {
		if (label == nullptr)
			break;
		labels.push_back(label);
	}
	std::vector<float> widths;
	float widest = 0;
	for (const char* label : labels)
		widest = std::max(widest, std::ceil(font.StringWidth(label)) + 24);
	for (const char* label : labels) {
		float labelWidth = std::ceil(font.StringWidth(label)) + 24;
		switch (width) {
		case B_WIDTH_FROM_WIDEST:
			widths.push_back(std::max(widest, kUsualButtonWidth));
			break;
		case B_WIDTH_FROM_LABEL:
			widths.push_back(labelWidth);
			break;
		case B_WIDTH_AS_USUAL:
		default:
			widths.push_back(std::max(labelWidth, kUsualButtonWidth));
			break;
		}
	}
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonGap * float(std::max<size_t>(widths.size(), 1) - 1);
	float contentWidth = std::max(kContentWidth, buttonsWidth + 2 * kMargin);

	float textLeft = type == B_EMPTY_ALERT ? kMargin : kMargin + kIconSide + kMargin;
	std::vector<std::string> lines
	    = AlertView::WrapText(text != nullptr ? text : "", font, contentWidth - textLeft - kMargin);
	float textBottom = kMargin + lineHeight * float(lines.size());
	float iconBottom = type == B_EMPTY_ALERT ? 0 : kMargin + kIconSide;
	float buttonHeight = std::max(24.0f, lineHeight + 10);
	float buttonTop = std::max(textBottom, iconBottom) + kMargin + 2;
	float contentHeight = buttonTop + buttonHeight + kMargin;

	ResizeTo(contentWidth - 1, contentHeight - 1);
	auto* view = new AlertView(Bounds(), type);
	view->SetLines(
	    std::move(lines), BPoint(textLeft, kMargin + std::round(height.ascent)), lineHeight);
	view->SetMessage(text != nullptr ? text : "");
	AddChild(view);

	// Buttons run left to right and end at the right margin.
	float x = contentWidth - kMargin - buttonsWidth;
	for (size_t i = 0; i < labels.size(); i++) {
		auto* message = new BMessage(kButtonChosen);
		message->AddInt32("which", int32(i));
		auto* button
		    = new BButton(BRect(x, buttonTop, x + widths[i] - 1, buttonTop + buttonHeight - 1),
		        "_button_", labels[i], message);
		view->AddChild(button);
		fButtons.push_back(button);
		fShortcuts.push_back(0);
		x += widths[i] + kButtonGap;
	}
	if (!fButtons.empty())
		fButtons.back()->MakeDefault(true);
	CenterOnScreen();
}

BAlert::~BAlert()
{
	// Closed without a choice (the application quit, say): Go returns -1.
	fReply->done.store(true);
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message != nullptr && message->what == B_KEY_DOWN && handler == this && AcceptsInput()) {
		const char* bytes = nullptr;
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr && bytes[0] != '\0'
		    && bytes[1] == '\0') {
			for (size_t i = 0; i < fShortcuts.size(); i++) {
				if (fShortcuts[i] != 0 && fShortcuts[i] == bytes[0]) {
					Choose(int32(i));
					return;
				}
			}
			// Escape cancels: it chooses the first of two or more buttons.
			if (bytes[0] == B_ESCAPE && fButtons.size() >= 2) {
				Choose(0);
				return;
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
	int32 which = -1;
	if (message->what == kButtonChosen && message->FindInt32("which", &which) == B_OK) {
		Choose(which);
		return;
	}
	BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
	if (fReply->done.load())
		return true;
	// On the alert's own thread the request came as a message: the close
	// button, which an alert does not have. Any other caller is the
	// application asking its windows to quit. When the system asked it to
	// (a signal, the session's end) the alert counts as answered with its
	// first button, the cancel; otherwise (the application is closing while,
	// say, a closing window waits on a notice) the alert stays up and passes
	// the request on once a button has been chosen.
	if (IsLoopThread())
		return false;
	if (be_app != nullptr && be_app->IsShuttingDown()) {
		fReply->index.store(0);
		fReply->done.store(true);
		return true;
	}
	fQuitDeferred = true;
	return false;
}

void BAlert::Choose(int32 index)
{
	if (fReply->done.load())
		return;
	fReply->index.store(index);
	fReply->done.store(true);
	if (fQuitDeferred && be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	Quit();
}

int32 BAlert::Go()
{
	std::shared_ptr<Reply> reply = fReply;
	BMessenger alert(this);
	Show();
	// Polling with snooze (rather than a condition variable) lets the
	// headless desktop's virtual clock run while the caller waits.
	bool cancelled = false;
	while (!reply->done.load()) {
		// The application asks its windows to quit and may be waiting for
		// the caller's window: the alert is answered with its first button.
		if (!cancelled && be_app != nullptr && be_app->IsShuttingDown()) {
			cancelled = true;
			BMessage cancel(kButtonChosen);
			cancel.AddInt32("which", 0);
			alert.SendMessage(&cancel);
		}
		snooze(kPollInterval);
	}
	return reply->index.load();
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && size_t(index) < fShortcuts.size())
		fShortcuts[size_t(index)] = key;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fButtons.size())
		return nullptr;
	return fButtons[size_t(index)];
}

int32 BAlert::CountButtons() const
{
	return int32(fButtons.size());
}

void BAlert::GetAccessibleDescription(AccessibleElement* root) const
{
	BWindow::GetAccessibleDescription(root);
	root->role = AccessibleRole::Alert;
	const auto* view = dynamic_cast<const AlertView*>(ChildAt(0));
	if (view != nullptr)
		root->description = view->Message();
	if (root->name.empty())
		root->name = root->description;
}
