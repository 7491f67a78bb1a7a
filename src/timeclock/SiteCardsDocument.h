#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeclock/XMLDoc.h"

// The site cards of classic TimeWorks (result of GetSiteCards). Every member read here is
// required: an absent element fails with an error naming it. Objects are light views on the
// document; each collection lists its items once when it is made, so walk a collection through
// one object (auto cards = report.Cards(); for (i < cards.Count()) ...). The document must
// outlive the views; a card read on its own is kept alive by the views taken from it.

class TXMLSiteType {
  public:
    explicit TXMLSiteType(pugi::xml_node node) : node_(node) {}
    int64_t SiteNumber() const;
    std::string ClientTag() const { return RequiredChildText(node_, "ClientTag"); }
    std::string SiteName() const { return RequiredChildText(node_, "SiteName"); }
    int64_t UseMinuteRounding() const;
    std::string Idefinition() const { return RequiredChildText(node_, "Idefinition"); }
    std::string Jdefinition() const { return RequiredChildText(node_, "Jdefinition"); }
    std::string Kdefinition() const { return RequiredChildText(node_, "Kdefinition"); }
    std::string Xdefinition() const { return RequiredChildText(node_, "Xdefinition"); }
    std::string Ydefinition() const { return RequiredChildText(node_, "Ydefinition"); }
    std::string Zdefinition() const { return RequiredChildText(node_, "Zdefinition"); }
    std::string PayCodes() const { return RequiredChildText(node_, "PayCodes"); }
    std::string PayCodeCategories() const { return RequiredChildText(node_, "PayCodeCategories"); }
    std::string DateTimeUTC() const { return RequiredChildText(node_, "DateTimeUTC"); }
    std::string DateTimeSiteLocal() const { return RequiredChildText(node_, "DateTimeSiteLocal"); }
    pugi::xml_node Node() const { return node_; }

  private:
    pugi::xml_node node_;
};

class TXMLEmployeeType {
  public:
    explicit TXMLEmployeeType(pugi::xml_node node, std::shared_ptr<const TXMLDoc> owner = nullptr)
        : node_(node), owner_(std::move(owner)) {}
    std::string FullName() const { return RequiredChildText(node_, "FullName"); }
    std::string FirstName() const { return RequiredChildText(node_, "FirstName"); }
    std::string LastName() const { return RequiredChildText(node_, "LastName"); }
    std::string SSN() const { return RequiredChildText(node_, "SSN"); }
    std::string EmployeeCode() const { return RequiredChildText(node_, "EmployeeCode"); }
    std::string HomeDepartment() const { return RequiredChildText(node_, "HomeDepartment"); }
    std::string HomeLocation() const { return RequiredChildText(node_, "HomeLocation"); }
    std::string HomeSupervisor() const { return RequiredChildText(node_, "HomeSupervisor"); }
    std::string CardNumber1() const { return RequiredChildText(node_, "CardNumber1"); }
    std::string CardNumber2() const { return RequiredChildText(node_, "CardNumber2"); }
    std::string CardNumber3() const { return RequiredChildText(node_, "CardNumber3"); }
    std::string Home1() const { return RequiredChildText(node_, "Home1"); }
    std::string Home2() const { return RequiredChildText(node_, "Home2"); }
    std::string Home3() const { return RequiredChildText(node_, "Home3"); }
    std::string PayRate0() const { return RequiredChildText(node_, "PayRate0"); }
    std::string PayRate1() const { return RequiredChildText(node_, "PayRate1"); }
    std::string PayRate2() const { return RequiredChildText(node_, "PayRate2"); }
    std::string PayRate3() const { return RequiredChildText(node_, "PayRate3"); }
    // Whether the element exists (the import checks "EmployeeCode" this way).
    bool Has(const char* name) const { return !node_.child(name).empty(); }
    pugi::xml_node Node() const { return node_; }

  private:
    pugi::xml_node node_;
    std::shared_ptr<const TXMLDoc> owner_;  // the card read on its own, if it was
};

class TXMLPunchType {
  public:
    explicit TXMLPunchType(pugi::xml_node node, std::shared_ptr<const TXMLDoc> owner = nullptr)
        : node_(node), owner_(std::move(owner)) {}
    int64_t Id() const { return Int("id"); }
    TDateTime PunchDate() const { return StdDateToDate(RequiredChildText(node_, "PunchDate")); }
    std::string PunchDateText() const { return RequiredChildText(node_, "PunchDate"); }
    std::string Type() const { return RequiredChildText(node_, "Type"); }
    // Date-times as texts: they may hold the word "missing" (StdDateTimeToDateTime converts).
    std::string InDT() const { return RequiredChildText(node_, "InDT"); }
    std::string InUnrounded() const { return RequiredChildText(node_, "InUnrounded"); }
    std::string OutDT() const { return RequiredChildText(node_, "OutDT"); }
    std::string OutUnrounded() const { return RequiredChildText(node_, "OutUnrounded"); }
    int64_t LunchMinutes() const { return Int("LunchMinutes"); }
    double Hours() const { return Float("Hours"); }
    double NonOTHours() const { return Float("NonOTHours"); }
    double OT1Hours() const { return Float("OT1Hours"); }
    std::string OT1Category() const { return RequiredChildText(node_, "OT1Category"); }
    double OT1PayRate() const { return Float("OT1PayRate"); }
    double OT2Hours() const { return Float("OT2Hours"); }
    std::string OT2Category() const { return RequiredChildText(node_, "OT2Category"); }
    double OT2PayRate() const { return Float("OT2PayRate"); }
    double PayRate() const { return Float("PayRate"); }
    double ApplicablePayRate() const { return Float("ApplicablePayRate"); }
    std::string Category() const { return RequiredChildText(node_, "Category"); }
    double I() const { return Float("I"); }
    double J() const { return Float("J"); }
    double K() const { return Float("K"); }
    std::string X() const { return RequiredChildText(node_, "X"); }
    std::string Y() const { return RequiredChildText(node_, "Y"); }
    std::string Z() const { return RequiredChildText(node_, "Z"); }
    double Pay() const { return Float("Pay"); }
    pugi::xml_node Node() const { return node_; }

  private:
    int64_t Int(const char* name) const {
        return XmlTextToInt(RequiredChildText(node_, name), name);
    }
    double Float(const char* name) const {
        return XmlTextToFloat(RequiredChildText(node_, name), name);
    }
    pugi::xml_node node_;
    std::shared_ptr<const TXMLDoc> owner_;  // the card read on its own, if it was
};

class TXMLPunchesType {
  public:
    explicit TXMLPunchesType(pugi::xml_node node, std::shared_ptr<const TXMLDoc> owner = nullptr);
    int Count() const { return static_cast<int>(items_.size()); }
    TXMLPunchType Punch(int index) const;

  private:
    std::vector<pugi::xml_node> items_;
    std::shared_ptr<const TXMLDoc> owner_;  // the card read on its own, if it was
};

class TXMLCardType {
  public:
    explicit TXMLCardType(pugi::xml_node node) : node_(node) {}
    explicit TXMLCardType(TXMLElement element)
        : node_(element.Node), owner_(std::move(element.Owner)) {}
    // The views taken from a card keep it alive as well.
    TXMLEmployeeType Employee() const {
        return TXMLEmployeeType(RequiredChild(node_, "Employee"), owner_);
    }
    TXMLPunchesType Punches() const {
        return TXMLPunchesType(RequiredChild(node_, "Punches"), owner_);
    }
    pugi::xml_node Node() const { return node_; }

  private:
    pugi::xml_node node_;
    std::shared_ptr<const TXMLDoc> owner_;  // a card read on its own lives as long as this
};

// The cards, read one at a time when the document keeps them as text (see ParseSiteCardsText):
// take each card once, and keep the object while its views are used.
class TXMLCardsType {
  public:
    explicit TXMLCardsType(pugi::xml_node node, const TXMLDoc* doc = nullptr)
        : cards_(doc, node, "Card") {}
    int Count() const { return cards_.Count(); }
    TXMLCardType Card(int index) const { return TXMLCardType(cards_.Item(index)); }
    // The punches of every card, counted without reading the cards.
    size_t CountPunches() const { return cards_.CountDescendants("Punch"); }

  private:
    TXMLChildElements cards_;
};

class TXMLCardReportType {
  public:
    explicit TXMLCardReportType(pugi::xml_node node, const TXMLDoc* doc = nullptr)
        : node_(node), doc_(doc) {}
    std::string BeginDate() const { return RequiredChildText(node_, "BeginDate"); }
    std::string EndDate() const { return RequiredChildText(node_, "EndDate"); }
    TXMLSiteType Site() const { return TXMLSiteType(RequiredChild(node_, "Site")); }
    TXMLCardsType Cards() const { return TXMLCardsType(RequiredChild(node_, "Cards"), doc_); }

  private:
    pugi::xml_node node_;
    const TXMLDoc* doc_;
};

// Parses a site cards document keeping its cards as text, to be read one at a time.
TXMLDocPtr ParseSiteCardsText(std::string&& text, std::string_view what);

// The document element `response`. An empty answer has no document element: HasResponse() is
// false then and CardReport() fails naming "response".
class TXMLResponseType {
  public:
    explicit TXMLResponseType(TXMLDocPtr doc);
    bool HasResponse() const { return !node_.empty(); }
    TXMLCardReportType CardReport() const;
    const TXMLDocPtr& Doc() const { return doc_; }

  private:
    TXMLDocPtr doc_;
    pugi::xml_node node_;
};
