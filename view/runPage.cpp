/*
 * Serialises a runRecorder's recording, the vertices' places and the run's text into one JSON
 * object. It splices that object, the drawing library and the page's script into the built-in page
 * at its @@DATA@@, @@LIBRARY@@ and @@SCRIPT@@ markers. Elements are written in id order, so an
 * element's position in the "elements" array is its id. The whole page is produced by one
 * callback, which is given to writeTextFile as its source.
 */
#include "runPage.h"

#include "VanonetTextFormat.h"
#include "runRecorder.h"
#include "textString.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace {

using vanonetText::textOutput;

void put(textOutput& out, std::string_view text) { out.append(text.data(), text.size()); }

// A text as a JSON string that a script element may hold: besides the quote,
// the backslash and the control bytes, "<", ">" and "&" are written as
// escapes, so no "</script>" nor "<!--" can end or change the element, and
// so are the line and paragraph separators. Bytes that are not UTF-8 are
// left to the browser, which shows them as replacement characters.
void putString(textOutput& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(escape, 6);
    } else if (c == 0xe2 && k + 2 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[k + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[k + 2]) == 0xa9)) {
      put(out, static_cast<unsigned char>(text[k + 2]) == 0xa8 ? "\\u2028" : "\\u2029");
      k += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void putInteger(textOutput& out, long long value) {
  char digits[24];
  // 24 bytes hold any long long, which needs at most 20 characters with its sign.
  const auto made = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(made.ptr - digits));
}

void putPlace(textOutput& out, double value) {
  // Places are drawn in pixels: a tenth is more than enough.
  if (!std::isfinite(value)) value = 0;
  // In fixed notation the largest double needs 309 integer digits, plus a sign, a point and one
  // decimal, which fits in 400 bytes.
  char digits[400];
  const auto made = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
  out.append(digits, static_cast<std::size_t>(made.ptr - digits));
}

void putIds(textOutput& out, const std::vector<std::int32_t>& ids) {
  out += '[';
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (k) out += ',';
    putInteger(out, ids[k]);
  }
  out += ']';
}

const char* stopName(runRecorder::stop why) {
  switch (why) {
    case runRecorder::stop::stepLimit: return "stepLimit";
    case runRecorder::stop::outsideChange: return "outsideChange";
    case runRecorder::stop::memory: return "memory";
    default: return "none";
  }
}

void putData(textOutput& out, const runRecorder& recording,
             const std::vector<runPagePlace>& places, const runPageText& text) {
  put(out, "{\"unit\":");
  putString(out, text.unit);
  put(out, ",\"graph\":");
  putString(out, text.graph);
  put(out, ",\"applications\":");
  putInteger(out, static_cast<long long>(recording.applications()));
  put(out, ",\"recorded\":");
  // When the recording stopped early, stoppedAfter() is written in place of the number of steps
  // kept.
  putInteger(out, static_cast<long long>(recording.stoppedBy() == runRecorder::stop::none
                                             ? recording.steps().size()
                                             : recording.stoppedAfter()));
  put(out, ",\"stop\":\"");
  put(out, stopName(recording.stoppedBy()));
  put(out, "\",\"terminalFrame\":");
  put(out, recording.endsWithTerminalFrame() ? "true" : "false");
  put(out, ",\"report\":[");
  for (std::size_t k = 0; k < text.report.size(); ++k) {
    if (k) out += ',';
    putString(out, text.report[k]);
  }
  put(out, "],\"initial\":[");
  putInteger(out, recording.initialVertices());
  out += ',';
  putInteger(out, recording.initialEdges());
  put(out, "],\n\"origins\":[");
  const auto& origins = recording.origins();
  for (std::size_t k = 0; k < origins.size(); ++k) {
    if (k) out += ',';
    out += '[';
    putString(out, origins[k].unit);
    out += ',';
    putString(out, origins[k].rule);
    out += ',';
    putInteger(out, origins[k].line);
    out += ',';
    putString(out, origins[k].file);
    out += ']';
  }
  put(out, "],\n\"elements\":[");
  const auto& elements = recording.elements();
  for (std::size_t id = 0; id < elements.size(); ++id) {
    const runRecorder::element& e = elements[id];
    // Each element is written as [edge flag, source, target, born, died, x, y, versions]. An
    // edge's place is written as 0, and so is the place of a vertex that has no entry in places.
    put(out, id ? ",\n[" : "\n[");
    put(out, e.edge ? "1," : "0,");
    putInteger(out, e.source);
    out += ',';
    putInteger(out, e.target);
    out += ',';
    putInteger(out, e.born);
    out += ',';
    putInteger(out, e.died);
    out += ',';
    putPlace(out, id < places.size() && !e.edge ? places[id].x : 0);
    out += ',';
    putPlace(out, id < places.size() && !e.edge ? places[id].y : 0);
    put(out, ",[");
    // Each version is written as [step, label, attributes].
    for (std::size_t v = 0; v < e.versions.size(); ++v) {
      if (v) out += ',';
      out += '[';
      putInteger(out, e.versions[v].step);
      out += ',';
      putString(out, e.versions[v].label);
      put(out, ",[");
      for (std::size_t a = 0; a < e.versions[v].attributes.size(); ++a) {
        if (a) out += ',';
        putString(out, e.versions[v].attributes[a]);
      }
      put(out, "]]");
    }
    put(out, "]]");
  }
  put(out, "],\n\"steps\":[");
  const auto& steps = recording.steps();
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const runRecorder::step& s = steps[k];
    // Each step is written as [rule, origin, matched, deleted, added, changed, vertices, edges].
    put(out, k ? ",\n[" : "\n[");
    putString(out, s.rule);
    out += ',';
    putInteger(out, s.origin);
    out += ',';
    putIds(out, s.matched);
    out += ',';
    putIds(out, s.deleted);
    out += ',';
    putIds(out, s.added);
    out += ',';
    putIds(out, s.changed);
    out += ',';
    putInteger(out, s.vertices);
    out += ',';
    putInteger(out, s.edges);
    out += ']';
  }
  put(out, "]}");
}

// A piece of script inside a script element: a "</script" in it (which the
// built-in pieces do not have) would end the element, so it is written
// with its slash escaped, which a script reads the same in a string.
void putScript(textOutput& out, std::string_view script) {
  // Each "</script" becomes "<\/script": the text before the "<" is written, then "<\/", and the
  // two bytes "</" are dropped. For example, "a</script>b" writes "a", then "<\/", then
  // "script>b".
  for (;;) {
    const std::size_t at = script.find("</script");
    if (at == std::string_view::npos) break;
    put(out, script.substr(0, at));
    put(out, "<\\/");
    script.remove_prefix(at + 2);
  }
  put(out, script);
}

}  // namespace

bool writeRunPage(const std::string& fileName, const runRecorder& recording,
                  const std::vector<runPagePlace>& places,
                  const runPageText& text) {
  const runPagePieces pieces = runPageBuiltIn();
  auto page = [&](textOutput& out) {
    std::string_view rest = pieces.page;
    // Copies the page up to the marker and moves past it. A missing marker returns false, so the
    // page is written only when all three markers come in this order.
    auto upTo = [&](std::string_view marker) {
      const std::size_t at = rest.find(marker);
      if (at == std::string_view::npos) return false;
      put(out, rest.substr(0, at));
      rest.remove_prefix(at + marker.size());
      return true;
    };
    if (!upTo("@@DATA@@")) return false;
    putData(out, recording, places, text);
    if (!upTo("@@LIBRARY@@")) return false;
    putScript(out, pieces.library);
    if (!upTo("@@SCRIPT@@")) return false;
    putScript(out, pieces.script);
    put(out, rest);
    // failed() is checked only here, so an append that failed at any point makes the whole page
    // fail.
    return !out.failed();
  };
  // A std::bad_alloc from the callback or from the write becomes false.
  try {
    return vanonetText::writeTextFile(textString(fileName.c_str()), vanonetText::textSource(page));
  } catch (const std::bad_alloc&) {
    return false;
  }
}
