#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// A SOAP 1.1 request (document/literal) built with pugixml. Elements holding secrets are
// marked so that the logged form shows a mask instead of their text.
class TSoapRequest {
  public:
    TSoapRequest();
    TSoapRequest(const TSoapRequest&) = delete;
    TSoapRequest& operator=(const TSoapRequest&) = delete;

    // A header element in its own namespace (default namespace declaration on it).
    pugi::xml_node AddHeaderElement(const char* name, const std::string& ns);
    // The one operation element of the body, in its namespace.
    pugi::xml_node SetBodyElement(const char* name, const std::string& ns);
    // A child element with a text value; returns it.
    static pugi::xml_node AddText(pugi::xml_node parent, const char* name, std::string_view value);
    void MarkSecret(pugi::xml_node element) { secrets_.push_back(element); }
    std::vector<pugi::xml_node>& Secrets() { return secrets_; }
    // An element holding a social security number: logged with its last four digits only.
    void MarkSSN(pugi::xml_node element) { ssns_.push_back(element); }
    std::vector<pugi::xml_node>& SSNs() { return ssns_; }

    std::string Xml() const;  // the wire form
    std::string MaskedXml();  // the logged form: every secret element's text replaced

  private:
    pugi::xml_document doc_;
    pugi::xml_node envelope_;
    pugi::xml_node header_;
    pugi::xml_node body_;
    std::vector<pugi::xml_node> secrets_;
    std::vector<pugi::xml_node> ssns_;
};

inline constexpr const char* kSecretMask = "********";

// Parses a SOAP answer and returns the first element inside its Body. A SOAP Fault fails with
// "TimeWorks service fault (<server>): <faultstring> [<faultcode>]"; a text that is no SOAP
// envelope fails naming the server.
pugi::xml_node ReadSoapAnswer(pugi::xml_document& doc, std::string_view body,
                              const std::string& server);

// When the text is a SOAP envelope holding a Fault, its message as ReadSoapAnswer words it;
// else empty.
std::string SoapFaultMessage(std::string_view body, const std::string& server);

// A social security number as shown and logged: every character but the last four replaced
// by "*" ("*****6789"); a text of four characters or fewer is masked whole. Blank stays blank.
std::string MaskSSN(std::string_view ssn);

// Masks the content of every element whose local name is "password" (any case), in markup
// and in escaped markup (&lt;Password&gt;...), for response logs. Linear in the text.
std::string MaskPasswordElements(std::string_view text);
// The same, and every element named "SSN" (any case) shown as MaskSSN shows it: what the
// debug log of the time clock calls holds.
std::string MaskPrivateElements(std::string_view text);
