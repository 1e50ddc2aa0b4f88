#pragma once
// Every modal window of the system is shown through ExecModal. In production it
// is QDialog::exec(); a test installs a handler that answers each window in
// turn instead of a person.
#include <functional>

class QDialog;

namespace velk {

int ExecModal(QDialog& janela);

// The handler gets the window already shown and must close it (press a button,
// accept, reject). A window it leaves open is rejected.
using TratadorModal = std::function<void(QDialog&)>;
void DefineTratadorModal(TratadorModal tratador);

} // namespace velk
