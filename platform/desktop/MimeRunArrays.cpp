// Translation between run arrays and HTML, for MimeTranslation.
//
// FIXME: the run-array byte format belongs to the text layout code, which has
// not landed yet. Until it does these give nothing, so drags carry no
// text/html and dropped HTML brings no styles; the plain text still travels.
// Replace both bodies once the format exists (build text/html from the runs'
// family, size, bold, italic and colour; read those back for a text that
// matches the HTML's visible text).
#include "MimeTranslation.h"

std::optional<std::string> RunsToHtml(std::string_view text, std::string_view runArrayBytes)
{
	return std::nullopt;
}

std::optional<std::string> HtmlToRunArray(std::string_view html, std::string_view text)
{
	return std::nullopt;
}
