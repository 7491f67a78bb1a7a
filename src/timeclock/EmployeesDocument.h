#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeclock/XMLDoc.h"

// One employee of the TimeWorks employees list (an `Employees` element). In the list an absent
// element reads as empty, 0 or false; a present value that does not convert is an error.
class TXMLEmployees {
  public:
    TXMLEmployees(pugi::xml_node node, bool lenient) : node_(node), lenient_(lenient) {}

    int64_t Employee() const { return Int("Employee"); }
    std::string EmployeeCode() const { return Text("EmployeeCode"); }
    std::string FirstName() const { return Text("FirstName"); }
    std::string LastName() const { return Text("LastName"); }
    std::string MiddleName() const { return Text("MiddleName"); }
    std::string Designation() const { return Text("Designation"); }
    std::string Title() const { return Text("Title"); }
    std::string SSN() const { return Text("SSN"); }
    std::string Department() const { return Text("Department"); }
    std::string Location() const { return Text("Location"); }
    std::string Supervisor() const { return Text("Supervisor"); }
    std::string StartDate() const { return Text("StartDate"); }
    std::string EndDate() const { return Text("EndDate"); }
    int64_t LunchMinutes() const { return Int("LunchMinutes"); }
    double AutoLunchHours() const { return Float("AutoLunchHours"); }
    std::string PayRate0() const { return Text("PayRate0"); }
    std::string AlternatePayRates() const { return Text("AlternatePayRates"); }
    std::string PayRate1() const { return Text("PayRate1"); }
    std::string PayRate2() const { return Text("PayRate2"); }
    std::string PayRate3() const { return Text("PayRate3"); }
    std::string CardNumber1() const { return Text("CardNumber1"); }
    std::string CardNumber2() const { return Text("CardNumber2"); }
    std::string CardNumber3() const { return Text("CardNumber3"); }
    std::string Password() const { return Text("Password"); }
    std::string Home1() const { return Text("Home1"); }
    std::string Home2() const { return Text("Home2"); }
    std::string Home3() const { return Text("Home3"); }
    std::string Schedule() const { return Text("Schedule"); }
    bool ExportBlock() const { return Bool("ExportBlock"); }
    std::string Options() const { return Text("Options"); }

    // Whether the record carries the element at all (e.g. "ExportBlock").
    bool Has(const char* name) const { return !node_.child(name).empty(); }
    pugi::xml_node Node() const { return node_; }

  private:
    std::string Text(const char* name) const;
    int64_t Int(const char* name) const;
    double Float(const char* name) const;
    bool Bool(const char* name) const;

    pugi::xml_node node_;
    bool lenient_;
};

// The employees list (`NewDataSet`): every `Employees` child in document order; other children
// (such as a left-over inline schema) are ignored. Keeps the document alive.
class TXMLNewDataSet {
  public:
    explicit TXMLNewDataSet(TXMLDocPtr doc);

    int Count() const { return static_cast<int>(employees_.size()); }
    TXMLEmployees Employees(int index) const;
    const TXMLDocPtr& Doc() const { return doc_; }

  private:
    TXMLDocPtr doc_;
    std::vector<pugi::xml_node> employees_;
};
