/*
 * Builds outgoing SOAP requests and reads SOAP answers with pugixml, and masks private element
 * contents for logs. A TSoapRequest gets its envelope in the constructor. Callers then add header
 * elements, set one body operation element, fill it with AddText, and mark secret or SSN nodes.
 * Xml gives the raw wire form; MaskedXml briefly swaps the marked texts for masks to give an
 * indented log form. ReadSoapAnswer checks UTF-8, parses, limits depth, finds the Body, turns a
 * Fault into an exception and returns the first element; the Mask functions scan raw text, so they
 * also reach escaped markup held inside string results.
 */
#include "timeclock/SoapMessage.h"

#include <cctype>
#include <sstream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/Api12Types.h"
#include "timeclock/XMLDoc.h"

namespace {

const char* const kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// ASCII-only lower-casing: bytes outside A–Z, including every UTF-8 lead and continuation byte,
// pass unchanged, so matching is case-insensitive only for ASCII letters.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Only the text side is lowered, so word must already be lower case; a word that would run past
// the end is a mismatch, e.g. text "abc", pos 2, word "cd" gives 2+2 > 3, false.
bool MatchesAt(std::string_view text, size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(text[pos + i]) != word[i]) return false;
    return true;
}

// Offset of the first byte that breaks UTF-8, or npos when the text is valid.
size_t InvalidUtf8At(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned int min;
        unsigned int code;
        // The lead byte fixes the sequence length and the smallest code point that length may
        // carry; stray continuation bytes (0x80–0xBF) and bytes 0xF8 and up fall to the else
        // branch and fail at i.
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text fails at its lead byte.
        if (i + length > n) return i;
        for (size_t k = 1; k < length; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            code = (code << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, values above U+10FFFF and surrogates, e.g. C0 80 decodes to 0,
        // which is below min 0x80, so the offset of C0 is returned.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return std::string_view::npos;
}

}  // namespace

TSoapRequest::TSoapRequest() {
    // The declaration is appended first so the saved output starts with it, ahead of the envelope.
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    envelope_ = doc_.append_child("soap:Envelope");
    envelope_.append_attribute("xmlns:soap") = kSoapNamespace;
    envelope_.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope_.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
}

pugi::xml_node TSoapRequest::AddHeaderElement(const char* name, const std::string& ns) {
    // The header is made on the first call and prepended, so it precedes Body whichever of the two
    // methods runs first; later calls append to the same header.
    if (!header_) header_ = envelope_.prepend_child("soap:Header");
    pugi::xml_node element = header_.append_child(name);
    element.append_attribute("xmlns") = ns.c_str();
    return element;
}

pugi::xml_node TSoapRequest::SetBodyElement(const char* name, const std::string& ns) {
    // A request carries one body operation; a second call trips the assertion.
    QZ_ASSERT("SoapMessage", !body_);
    body_ = envelope_.append_child("soap:Body");
    pugi::xml_node element = body_.append_child(name);
    element.append_attribute("xmlns") = ns.c_str();
    return element;
}

pugi::xml_node TSoapRequest::AddText(pugi::xml_node parent, const char* name,
                                     std::string_view value) {
    pugi::xml_node child = parent.append_child(name);
    // An empty value leaves the element without a text node, so it is saved as an empty element.
    if (!value.empty()) child.text().set(std::string(value).c_str());
    return child;
}

std::string TSoapRequest::Xml() const {
    std::ostringstream out;
    // format_raw adds no indentation or line breaks, so text content goes on the wire exactly as
    // set.
    doc_.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// Rewrites the marked nodes inside the document itself, saves an indented copy, then restores
// them, which is why it is not const. Indexes below secrets_.size() get the fixed mask, later ones
// the SSN mask; nodes with empty text are neither masked nor restored.
std::string TSoapRequest::MaskedXml() {
    std::vector<std::string> saved;
    saved.reserve(secrets_.size());
    std::vector<pugi::xml_node> nodes = secrets_;
    nodes.insert(nodes.end(), ssns_.begin(), ssns_.end());
    saved.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        saved.push_back(nodes[i].text().get());
        if (saved.back().empty()) continue;
        if (i < secrets_.size())
            nodes[i].text().set(kSecretMask);
        else
            nodes[i].text().set(MaskSSN(saved.back()).c_str());
    }
    std::ostringstream out;
    doc_.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    // Restoring from saved makes a later Xml() still yield the real values.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!saved[i].empty()) nodes[i].text().set(saved[i].c_str());
    return out.str();
}

namespace {

// Matches by local name, so any prefix on Envelope and Body is accepted; a root that is not an
// Envelope gives a null node.
pugi::xml_node SoapBody(pugi::xml_document& doc) {
    pugi::xml_node envelope = doc.document_element();
    if (!envelope || LocalName(envelope) != "Envelope") return {};
    return ChildByLocalName(envelope, "Body");
}

std::string FaultText(pugi::xml_node fault, const std::string& server) {
    std::string code = Trim(NodeText(ChildByLocalName(fault, "faultcode")));
    std::string text = Trim(NodeText(ChildByLocalName(fault, "faultstring")));
    // The code is appended in brackets only when present, e.g. "…: Bad login [soap:Client]".
    if (text.empty()) text = "no fault description";
    return Format("TimeWorks service fault (%s): %s", server, text) +
           (code.empty() ? std::string() : " [" + code + "]");
}

}  // namespace

pugi::xml_node ReadSoapAnswer(pugi::xml_document& doc, std::string_view body,
                              const std::string& server) {
    // UTF-8 is checked before parsing so the error can name the byte offset of the first bad byte.
    size_t bad = InvalidUtf8At(body);
    if (bad != std::string_view::npos)
        throw EqzException(Format("The answer of %s is not valid UTF-8 (byte %d)", server,
                                  static_cast<long long>(bad)));
    pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!parsed)
        throw EqzException(Format("The answer of %s is not a valid SOAP message: %s at offset %d",
                                  server, parsed.description(),
                                  static_cast<long long>(parsed.offset)));
    if (XmlNestsDeeperThan(doc, XmlMaxDepth))
        throw EqzException(Format("The answer of %s is nested deeper than %d levels", server,
                                  XmlMaxDepth));
    pugi::xml_node soapBody = SoapBody(doc);
    if (!soapBody) throw EqzException(Format("The answer of %s is not a SOAP envelope", server));
    // The Fault test comes before picking the first element, which would otherwise return the
    // Fault as if it were the answer.
    pugi::xml_node fault = ChildByLocalName(soapBody, "Fault");
    if (fault) throw EqzException(FaultText(fault, server));
    // Text and comment nodes are skipped; the returned node lives in doc, so doc must outlive it.
    for (pugi::xml_node child = soapBody.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return child;
    throw EqzException(Format("The SOAP answer of %s has an empty body", server));
}

std::string SoapFaultMessage(std::string_view body, const std::string& server) {
    pugi::xml_document doc;
    // Unlike ReadSoapAnswer, no UTF-8 or depth check is made, and a failed parse gives an empty
    // string.
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8))
        return {};
    pugi::xml_node soapBody = SoapBody(doc);
    pugi::xml_node fault = ChildByLocalName(soapBody, "Fault");
    return fault ? FaultText(fault, server) : std::string();
}

std::string MaskSSN(std::string_view ssn) {
    // Trimmed before counting: " 123456789 " has 9 characters left, giving "*****6789".
    const std::string trimmed = Trim(std::string(ssn));
    if (trimmed.empty()) return trimmed;
    if (trimmed.size() <= 4) return std::string(trimmed.size(), '*');
    return std::string(trimmed.size() - 4, '*') + trimmed.substr(trimmed.size() - 4);
}

namespace {

// Replaces the content of every element named kWord (lower case; any case in the text) by
// mask(content), in markup and in escaped markup.
template <typename Mask>
std::string MaskElements(std::string_view text, std::string_view kWord, Mask mask) {
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    size_t pos = 0;
    while (true) {
        // Find the next occurrence of the word, case-insensitively.
        size_t hit = std::string_view::npos;
        for (size_t i = pos; i + kWord.size() <= text.size(); ++i) {
            if (Lower(text[i]) == kWord[0] && MatchesAt(text, i, kWord)) {
                hit = i;
                break;
            }
        }
        if (hit == std::string_view::npos) break;
        size_t after = hit + kWord.size();
        // pos moves past the word, so a rejected hit is never examined again.
        pos = after;
        // An opening tag: "<" or "&lt;" then an optional prefix "x:", the word, then ">" or
        // "&gt;" right away (no attributes).
        size_t nameStart = hit;
        // Walks back over name characters to where the tag name starts, stopping after '<' or
        // after the ';' that ends "&lt;".
        while (nameStart > 0 && text[nameStart - 1] != '<' && text[nameStart - 1] != ';' &&
               (std::isalnum(static_cast<unsigned char>(text[nameStart - 1])) ||
                text[nameStart - 1] == ':' || text[nameStart - 1] == '_'))
            --nameStart;
        // A hit that follows name characters not ending in ':' belongs to another name such as
        // "userpassword"; "soap:password" passes as a prefixed name.
        if (nameStart != hit && text[hit - 1] != ':') continue;  // part of a longer name
        bool markup = nameStart > 0 && text[nameStart - 1] == '<';
        bool escaped = nameStart >= 4 && MatchesAt(text, nameStart - 4, "&lt;");
        if (!markup && !escaped) continue;
        size_t contentStart;
        // The tag must close right after the word, so "<password>" and "&lt;password&gt;" match
        // while "<passwordHint>" or a tag with attributes is skipped.
        if (after < text.size() && text[after] == '>')
            contentStart = after + 1;
        else if (MatchesAt(text, after, "&gt;"))
            contentStart = after + 4;
        else
            continue;
        // Content ends at the next "<" (or "&lt;" in escaped form); without one it runs to the end
        // of the text.
        size_t contentEnd = text.find(markup ? "<" : "&lt;", contentStart);
        if (contentEnd == std::string_view::npos) contentEnd = text.size();
        // Empty content is left as it is, e.g. "<Password></Password>" stays unchanged.
        if (contentEnd > contentStart) {
            result.append(text.substr(copied, contentStart - copied));
            result.append(mask(text.substr(contentStart, contentEnd - contentStart)));
            copied = contentEnd;
        }
        pos = contentEnd;
    }
    result.append(text.substr(copied));
    return result;
}

}  // namespace

std::string MaskPasswordElements(std::string_view text) {
    return MaskElements(text, "password", [](std::string_view) { return kSecretMask; });
}

std::string MaskPrivateElements(std::string_view text) {
    // Passwords are masked first and the SSN pass runs on that result.
    const std::string masked = MaskPasswordElements(text);
    return MaskElements(masked, "ssn", [](std::string_view ssn) { return MaskSSN(ssn); });
}
