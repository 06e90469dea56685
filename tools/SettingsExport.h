// The clippings of a settings file as text or as one HTML document, for the
// settings tool's export.
//
// The clippings come out in stacking order, bottom-most first, read as the
// board reads them: an index below "Total" with a frame (a finite rect) and a
// text makes a clipping, and its style runs, when valid, style the HTML.
#pragma once

#include <string>

class BMessage;

enum class ExportFormat { Text, Html };

// Text: the clippings' texts, separated by a blank line. HTML: one <div> per
// clipping holding its runs as styled spans (or its plain text), the text
// escaped.
std::string export_clippings(const BMessage& settings, ExportFormat format);
