/*
 * Reads the site cards report. TXMLResponseType holds the shared document and checks that its root
 * is "response". It then hands out the card report, whose punch lists wrap nodes from the same
 * document. TXMLPunchesType collects the Punch children in document order, and each TXMLPunchType
 * it returns shares ownership of the document, so the nodes stay valid.
 */
#include "timeclock/SiteCardsDocument.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

int64_t TXMLSiteType::SiteNumber() const {
    return XmlTextToInt(RequiredChildText(node_, "SiteNumber"), "SiteNumber");
}

int64_t TXMLSiteType::UseMinuteRounding() const {
    return XmlTextToInt(RequiredChildText(node_, "UseMinuteRounding"), "UseMinuteRounding");
}

TXMLPunchesType::TXMLPunchesType(pugi::xml_node node, std::shared_ptr<const TXMLDoc> owner)
    : owner_(std::move(owner)) {
    // Only Punch elements are collected, in document order; other children are ignored.
    for (pugi::xml_node child = node.child("Punch"); child; child = child.next_sibling("Punch"))
        items_.push_back(child);
}

TXMLPunchType TXMLPunchesType::Punch(int index) const {
    QZ_ASSERT("SiteCardsDocument", index >= 0 && index < Count());
    // The owner pointer is passed along so the punch keeps the document alive after this list is
    // gone.
    return TXMLPunchType(items_[static_cast<size_t>(index)], owner_);
}

TXMLDocPtr ParseSiteCardsText(std::string&& text, std::string_view what) {
    // The punches are counted on the way: the conversion sizes its output by them.
    return ParseXMLItemsLazily(std::move(text), what, {"response", "CardReport", "Cards"}, "Punch");
}

TXMLResponseType::TXMLResponseType(TXMLDocPtr doc) : doc_(std::move(doc)) {
    QZ_ASSERT("SiteCardsDocument", doc_ != nullptr);
    pugi::xml_node root = doc_->DocumentElement();
    // An empty document leaves node_ null; CardReport then throws instead of reading.
    if (!root) return;
    if (std::string_view(root.name()) != "response")
        throw EqzException(
            Format("Unexpected site cards document: the document element is "
                   "\"%s\", expected \"response\"",
                   root.name()));
    node_ = root;
}

TXMLCardReportType TXMLResponseType::CardReport() const {
    if (!node_) throw EqzException("XML element \"response\" not found in the site cards document");
    // Only a raw document pointer is passed, so this object's doc_ must outlive the card report.
    return TXMLCardReportType(RequiredChild(node_, "CardReport"), doc_.get());
}
