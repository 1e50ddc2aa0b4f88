#pragma once
// Modal script of the cash window tests. The self-driving windows (opening,
// closing) are left to their own timer: the script waits until they have
// hidden themselves, wherever their OK lands. Every other window gets the
// next queued answer, in order; one that comes unexpected fails the test.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

namespace teste {

class RoteiroCaixa {
public:
    RoteiroCaixa();
    ~RoteiroCaixa();
    RoteiroCaixa(const RoteiroCaixa&) = delete;
    RoteiroCaixa& operator=(const RoteiroCaixa&) = delete;

    RoteiroCaixa& espera(const QString& titulo, std::function<void(QDialog&)> acao);
    // Keeps the window's text in `texto` and answers Yes/OK (No when `sim` is false).
    RoteiroCaixa& mensagem(const QString& titulo, QString& texto, bool sim = true);

    // Captions of every modal window seen, in order.
    QStringList titulos;

private:
    struct Resposta {
        QString titulo;
        std::function<void(QDialog&)> acao;
    };
    std::deque<Resposta> m_respostas;
};

// Saves a picture of the window in test-output/screens/<nome>.png.
void Retrato(QWidget& janela, const QString& nome);

} // namespace teste
