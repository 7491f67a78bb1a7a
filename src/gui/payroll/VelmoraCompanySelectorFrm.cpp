/*
 * Two type-ahead drop-down lists for the payroll data's client table (TMP_CL) and company table
 * (TMP_CO), each kept on the table's current record. TLookupCombo gathers typed letters into a
 * search text and jumps to the first entry that contains it. In a closed list a single-shot timer
 * then emits activated; in an open list the entry is only highlighted. The selector subscribes to
 * TVelData, so every company change refills both lists. Opening a list turns the data's
 * client/company events off and closing it turns them on again. Each activation runs Choose inside
 * Guarded, which moves the table's current record; on any failure Guarded refills the lists and
 * passes the exception to OnError.
 */
#include "gui/payroll/VelmoraCompanySelectorFrm.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "common/Exceptions.h"
#include "payroll/VelData.h"

namespace {
const char* const kUnit = "VelmoraCompanySelectorFrm";

// Gives the trimmed text of one cell, or an empty string when the field is missing or the value is
// null, so a missing column shows as blank instead of failing.
QString Cell(const TMemTable& table, int row, const std::string& field) {
    const int index = table.FindField(field);
    if (index < 0) return {};
    const TVariant& value = table.Value(row, index);
    return value.IsNull() ? QString() : QString::fromStdString(value.AsText()).trimmed();
}
}  // namespace

// After a type-ahead jump in the closed list, choose_ waits 600 ms before emitting activated. Each
// further jump restarts it, so only the entry the operator stops on is chosen, and never while the
// list is open.
TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent) {
    choose_ = new QTimer(this);
    choose_->setSingleShot(true);
    choose_->setInterval(600);
    connect(choose_, &QTimer::timeout, this, [this] {
        search_.clear();  // the next letters start a new search
        if (!open_ && currentIndex() >= 0) emit activated(currentIndex());
    });
    // The popup view gets its own key presses, so this filter sends them to Search instead of the
    // view's built-in letter search.
    view()->installEventFilter(this);
}

void TLookupCombo::SetChooseDelay(int milliseconds) {
    choose_->setInterval(milliseconds);
}

// A key pressed within 1200 ms of the last one adds to the search text; the first key, or one
// after a longer pause, starts a new search. For example, "a" and "c" typed quickly search "ac",
// but "b" two seconds later searches "b". The scan is case-insensitive and returns the first entry
// containing the text anywhere.
int TLookupCombo::Search(const QString& typed) {
    constexpr qint64 kPauseMs = 1200;
    if (!lastKey_.isValid() || lastKey_.elapsed() > kPauseMs) search_.clear();
    lastKey_.restart();
    search_ += typed;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).contains(search_, Qt::CaseInsensitive)) return i;
    return -1;
}

namespace {
// Arrows, Enter and other keys with no printable text, and any key held with Ctrl, Alt or Meta, go
// to the normal combo handling.
bool IsSearchKey(const QKeyEvent& key) {
    const QString text = key.text();
    return !text.isEmpty() && text[0].isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
}  // namespace

void TLookupCombo::keyPressEvent(QKeyEvent* event) {
    if (!IsSearchKey(*event)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // The timer restarts only when the selection actually moved. With no match, or a match on the
    // current entry, the choice stays as it is. The key is accepted either way, so QComboBox's own
    // letter matching never runs.
    const int index = Search(event->text());
    if (index >= 0 && index != currentIndex()) {
        setCurrentIndex(index);
        choose_->start();
    }
    event->accept();
}

// In the open list the match is only highlighted. Returning true consumes the key; the choice is
// made when the list closes with the usual activation.
bool TLookupCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsSearchKey(*key)) {
            const int index = Search(key->text());
            if (index >= 0) view()->setCurrentIndex(model()->index(index, modelColumn()));
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// open_ makes PopupOpened and PopupClosed come in pairs, even if showPopup or hidePopup is called
// twice.
void TLookupCombo::showPopup() {
    if (!open_) {
        open_ = true;
        emit PopupOpened();
    }
    QComboBox::showPopup();
}

void TLookupCombo::hidePopup() {
    QComboBox::hidePopup();
    if (open_) {
        open_ = false;
        emit PopupClosed();
    }
}

TVelmoraCompanySelectorFrm::TVelmoraCompanySelectorFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("VelmoraCompanySelectorFrm");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    clients_ = new TLookupCombo(this);
    clients_->setObjectName("ClientList");
    companies_ = new TLookupCombo(this);
    companies_->setObjectName("CompanyList");
    // Both lists stay disabled until Fill finds connected data.
    for (QComboBox* combo : {clients_, companies_}) {
        combo->setEnabled(false);
        combo->setMinimumContentsLength(24);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    layout->addWidget(new QLabel("Velmora client", this));
    layout->addWidget(clients_, 1);
    layout->addSpacing(8);
    layout->addWidget(new QLabel("Company", this));
    layout->addWidget(companies_, 1);
    client_ = {clients_,
               "TMP_CL",
               "CL_NBR",
               "NAME",
               "CUSTOM_CLIENT_NUMBER",
               "CUSTOM_CLIENT_NUMBER_AND_NAME"};
    company_ = {companies_,
                "TMP_CO",
                "CO_NBR",
                "NAME",
                "CUSTOM_COMPANY_NUMBER",
                "CUSTOM_COMPANY_NUMBER_AND_NAME"};
    // The lambdas keep pointers to the members client_ and company_, which live as long as this
    // widget.
    for (TList* list : {&client_, &company_}) {
        // While a list is open, the data's client/company reactions are off, so highlighting
        // entries loads nothing.
        connect(list->Combo, &TLookupCombo::PopupOpened, this, [this] {
            if (data_ && data_->Connected()) data_->DisableClCoEvents();
        });
        // Turning the events back on can raise an exception, so it runs inside Guarded.
        connect(list->Combo, &TLookupCombo::PopupClosed, this, [this] {
            Guarded([this] {
                if (data_ && data_->Connected()) data_->EnableClCoEvents();
            });
        });
        connect(list->Combo, &QComboBox::activated, this, [this, list](int index) {
            Guarded([this, list, index] { Choose(*list, index); });
        });
    }
}

// Unadvise stops the data from calling UpdateLists on a destroyed widget.
TVelmoraCompanySelectorFrm::~TVelmoraCompanySelectorFrm() {
    if (data_) data_->Unadvise(this);
}

// Init may run only once. The callback ignores its two company arguments and refills both lists on
// every change.
void TVelmoraCompanySelectorFrm::Init(TVelData& data) {
    QZ_ASSERT(kUnit, data_ == nullptr);
    data_ = &data;
    data.Advise(this, [this](TVelData&, const TNullableVelCompanyDef&,
                             const TNullableVelCompanyDef&) { UpdateLists(); });
    UpdateLists();
}

void TVelmoraCompanySelectorFrm::ShowBothNumberAndName() {
    showBoth_ = true;
    UpdateLists();
}

void TVelmoraCompanySelectorFrm::UpdateLists() {
    Fill(client_);
    Fill(company_);
}

// The signal blocker keeps clear, addItem and setCurrentIndex from emitting index-change signals.
// Item text for number 12 and name "Acme" is "Acme  (12)", or "12 Acme" with showBoth_ when there
// is no combined column. A null key is stored as 0.
void TVelmoraCompanySelectorFrm::Fill(TList& list) {
    QSignalBlocker block(list.Combo);
    list.Combo->clear();
    const bool connected = data_ && data_->Connected();
    list.Combo->setEnabled(connected);
    if (!connected) return;
    const TMemTable& table = data_->GetDS(list.Table);
    for (int row = 0; row < table.RowCount(); ++row) {
        QString text;
        if (showBoth_ && table.HasField(list.BothField)) {
            text = Cell(table, row, list.BothField);
        } else {
            const QString number = Cell(table, row, list.NumberField);
            const QString name = Cell(table, row, list.NameField);
            text = showBoth_ ? number + " " + name : name + "  (" + number + ")";
        }
        list.Combo->addItem(
            text, QVariant::fromValue<qlonglong>(table.Value(row, list.Key).IsNull()
                                                     ? 0
                                                     : table.Value(row, list.Key).AsInteger()));
    }
    // Rows are added in table order, so the table's RecNo is also the list index; an empty table
    // leaves nothing selected.
    list.Combo->setCurrentIndex(table.IsEmpty() ? -1 : table.RecNo());
}

// After any failure the lists are refilled so they show the record the table really stands on. The
// exception then goes to OnError, or is dropped when OnError is unset.
void TVelmoraCompanySelectorFrm::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        UpdateLists();
        if (OnError) OnError(std::current_exception());
    }
}

// The list index equals the table row (see Fill). Choosing the current row does nothing.
void TVelmoraCompanySelectorFrm::Choose(TList& list, int index) {
    if (!data_ || !data_->Connected() || index < 0) return;
    TMemTable& table = data_->GetDS(list.Table);
    if (index == table.RecNo()) return;
    const int previous = table.RecNo();
    try {
        table.MoveTo(index);  // the payroll data reacts: client tables, company change
    } catch (const EAbortSilent&) {
        // Cancelled: the previous choice stays, with everything read for it.
        try {
            table.MoveTo(previous);
        } catch (...) {
        }
        UpdateLists();
        throw;
    }
    // The refill is needed because after a client change the company list shows the new client's
    // companies.
    UpdateLists();
}
