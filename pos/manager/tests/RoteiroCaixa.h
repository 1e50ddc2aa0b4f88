#pragma once
// Modal script of the cash window tests: the shared script with the two
// self-driving windows (opening, closing) left to their own timer.
#include "VelkTeste.h"

#include <QString>
#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

namespace teste {

class RoteiroCaixa : public velk::teste::RoteiroModal {
public:
    RoteiroCaixa();
    RoteiroCaixa& espera(const QString& titulo, std::function<void(QDialog&)> acao) {
        RoteiroModal::espera(titulo, std::move(acao));
        return *this;
    }
    // Keeps the window's text in `texto` and answers Yes/OK (No when `sim` is false).
    RoteiroCaixa& mensagem(const QString& titulo, QString& texto, bool sim = true);
};

// Saves a picture of the window in test-output/screens/<nome>.png.
void Retrato(QWidget& janela, const QString& nome);

} // namespace teste
