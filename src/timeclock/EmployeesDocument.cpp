/*
 * Reads employee records from a TimeWorks employees document. TXMLNewDataSet holds the shared
 * document, checks that its root is NewDataSet and collects its Employees children.
 * Employees(index) wraps one of them in a TXMLEmployees, whose lenient flag comes from the
 * document's CreateMissingOnAccess setting. In lenient mode a missing or blank element reads as
 * empty, 0 or false; in strict mode it is an error.
 */
#include "timeclock/EmployeesDocument.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

std::string TXMLEmployees::Text(const char* name) const {
    pugi::xml_node child = node_.child(name);
    // In strict mode RequiredChild is called only for its error, which names the element.
    if (!child && !lenient_) RequiredChild(node_, name);  // raises the error naming it
    return NodeText(child);
}

int64_t TXMLEmployees::Int(const char* name) const {
    std::string text = Text(name);
    // Blank text counts as 0 only when lenient. In strict mode it goes to XmlTextToInt, which
    // reports it.
    if (Trim(text).empty() && lenient_) return 0;
    return XmlTextToInt(text, name);
}

double TXMLEmployees::Float(const char* name) const {
    std::string text = Text(name);
    if (Trim(text).empty() && lenient_) return 0;
    return XmlTextToFloat(text, name);
}

bool TXMLEmployees::Bool(const char* name) const {
    std::string text = Text(name);
    if (Trim(text).empty() && lenient_) return false;
    return XmlTextToBool(text, name);
}

TXMLNewDataSet::TXMLNewDataSet(TXMLDocPtr doc) : doc_(std::move(doc)) {
    QZ_ASSERT("EmployeesDocument", doc_ != nullptr);
    pugi::xml_node root = doc_->DocumentElement();
    // An empty answer has no document element; the list then stays empty and Count() is 0.
    if (!root) return;  // an empty answer: no employees
    if (std::string_view(root.name()) != "NewDataSet")
        throw EqzException(
            Format("Unexpected employees list: the document element is \"%s\", "
                   "expected \"NewDataSet\"",
                   root.name()));
    for (pugi::xml_node child = root.child("Employees"); child;
         child = child.next_sibling("Employees"))
        employees_.push_back(child);
}

TXMLEmployees TXMLNewDataSet::Employees(int index) const {
    QZ_ASSERT("EmployeesDocument", index >= 0 && index < Count());
    // Each record gets the document's current CreateMissingOnAccess setting as its leniency.
    return TXMLEmployees(employees_[static_cast<size_t>(index)], doc_->CreateMissingOnAccess());
}
