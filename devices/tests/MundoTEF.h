#pragma once
// The world of a card-payment test: a folder of its own, the fake client
// library found by name, its script and record files, a component with its
// backups in the folder, and the fake owner.
#include "DonoTEFFalso.h"
#include "UFisTEFD.h"
#include "UFisTEFDCliSiTef.h"
#include "URelogio.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <ostream>

// Readable texts in the failures of the tests.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velk::teste {

// A clock that moves a tenth of a second each time it is read: waits end by
// the count of rounds, not by how busy the machine is.
class RelogioAndando {
public:
    explicit RelogioAndando(QDateTime inicio = QDateTime(QDate(2026, 3, 10), QTime(9, 15)));
    ~RelogioAndando() { DefineRelogio({}); }
};

inline QString PastaFalsa(const char* variante) {
    return QStringLiteral(VELK_CLISITEF_FALSA_DIR "/") + QLatin1String(variante);
}

class MundoTEF {
public:
    // `pasta` empty: a temp folder of its own.
    explicit MundoTEF(const QString& pasta = {}, bool comAguardaResp = true);

    QString Pasta() const { return FPasta; }
    QString Backup() const { return FPasta + QStringLiteral("/TEFBck"); }
    QString ArquivoBackup(int n) const;
    void Roteiro(const QStringList& linhas) const;
    QStringList Registro() const;
    QStringList RegistroDe(const QString& funcao) const;
    QStringList ArquivosBackup() const;

    std::unique_ptr<TFisTEFD> TEF;
    std::unique_ptr<TDonoTEFFalso> Dono;

private:
    QTemporaryDir FTemp;
    QString FPasta;
};

// "1.234,50" as an amount.
inline Currency V(const char* texto) {
    return *Currency::DeTextoBr(QString::fromLatin1(texto));
}

// The message of the error `f` raises: of class E, else marked as another one.
template <typename E, typename F> QString Erro(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Mensagem();
    } catch (const std::exception& e) {
        return QStringLiteral("outra exceção: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("sem erro");
}

// The script of an approved credit payment in instalments of 1.234,50.
QStringList RoteiroCRTAprovado();

} // namespace velk::teste
