// WindowTable: the Qt windows of the kit's windows, by looper token.
//
// Model: Qt's thread only. It owns every QtWindow; a window made for a token
// lives until Destroy or the table's destruction. The first window made
// takes the application's icon; dialogs and tooltips are made transient for
// the first window still there, the main window.
#pragma once

#include <Desktop.h>

#include <map>
#include <memory>
#include <vector>

class QtWindow;
struct DesktopSnapshot;

class WindowTable {
public:
	explicit WindowTable(DesktopSnapshot& snapshot);
	~WindowTable();

	QtWindow* Window(int32 token) const;
	void Create(const DesktopWindowSpec& description);
	void Destroy(int32 token);
	void DestroyAll();
	// Shows normal (when minimised), raises and activates the first window
	// made that is still shown.
	void ActivateMainWindow();

private:
	DesktopSnapshot& fSnapshot;
	std::map<int32, std::unique_ptr<QtWindow>> fWindows;
	std::vector<int32> fCreationOrder;
	bool fIconSet = false;
};
