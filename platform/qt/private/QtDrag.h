// Drag and drop between the kit and other programs, in Qt's terms.
//
// Model: Qt's thread only. Out: a kit message becomes QMimeData through
// MessageToMime and is dragged with QDrag, whose exec runs Qt's drag loop
// until the drop or the cancel. In: every format a drop offers is read, each
// payload capped, into a MimeBundle for MimeToMessage, which validates it as
// input from another process.
#pragma once

#include <Desktop.h>
#include <MimeTranslation.h>

#include <QPoint>
#include <QSize>

class QMimeData;
class QObject;
class WindowTable;

// Caps on what a drop may bring in.
constexpr qsizetype kMaxDropPayloadBytes = qsizetype(256) * 1024 * 1024;
constexpr int kMaxDropFormats = 32;

// Whether a drag offers something the kit can take: our private type, text,
// HTML or files.
bool OffersKitData(const QMimeData& data);

// The formats of a drop, in the order offered, each with its bytes; formats
// beyond the cap and payloads larger than kMaxDropPayloadBytes are left out.
MimeBundle BundleFromMimeData(const QMimeData& data);

// Builds the mime data of an outgoing drag.
QMimeData* MimeDataFromBundle(const MimeBundle& bundle);

// Runs one drag from `source` with an outline pixmap of `outlineSize` logical
// pixels, held at `hotSpot`; returns when the drag ends. Qt owns and deletes
// the QDrag.
void RunDrag(QObject* source, const MimeBundle& bundle, QSize outlineSize, QPoint hotSpot,
    qreal devicePixelRatio);

// Drags from the kit window `token`: runs the drag (when a button is still
// down) and then tells the window and the pointer snapshot that the button
// was released, since Qt's drag loop took the release.
void DragFromWindow(QObject* dragSource, const WindowTable& windows, int32 token,
    const MimeBundle& bundle, BRect outline, BPoint offset);
