#pragma once
// The package of a new version of the point of sale, staged as
// Atualizacao/AT_NFCe.exe: a ZIP of the program files with a manifest
// ("manifesto.txt": one line "name TAB size TAB SHA-256 in hex" per file) and
// the manifest's detached CMS signature ("manifesto.p7s", DER) by the maker.
// Nothing of the program folder changes before the signature, the publisher
// and every file's size and digest have been checked.
#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace atualizador {

class EPacoteInvalido : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TArquivoPacote {
    QString nome; // relative to the program folder, "/" between folders
    qint64 tamanho = 0;
    QByteArray sha256; // hex, lower case
};

// Whom a package must come from: the PEM file of the trusted root and the
// common name of the publisher's code-signing certificate.
struct TConfiancaPacote {
    QString raiz;
    QString editor;
};

// The files the manifest names, in its order. Throws EPacoteInvalido on a
// line that is not "name TAB size TAB SHA-256", a name outside the program
// folder, a name given twice or an empty manifest. Only a manifest whose
// signature was checked comes here.
QList<TArquivoPacote> LeManifesto(const QByteArray& manifesto);

// Checks the package and unpacks its files into `pastaNova` (emptied first).
// Throws EPacoteInvalido saying why; `pastaNova` is then removed.
QList<TArquivoPacote> VerificaPacote(const QString& pacote, const TConfiancaPacote& confianca,
                                     const QString& pastaNova);

// Where a file of the package goes in the program folder: the running updater
// is never replaced, a new one goes in as "VELK_NFCe_Update_" for the point
// of sale to swap in.
QString DestinoNoPrograma(const QString& nome);

// Puts checked files in place: each current file is moved to `pastaAnterior`
// (emptied first), then the new one is renamed into the program folder.
// Desfaz puts the kept files back.
class TInstalacao {
public:
    TInstalacao(QString pastaPrograma, QString pastaNova, QString pastaAnterior);

    // Throws std::runtime_error when a file cannot be moved; what was done
    // is then undone.
    void Instala(const QList<TArquivoPacote>& arquivos);
    // Back to the files as they were before Instala. True when all went back.
    bool Desfaz();

private:
    QString m_programa, m_nova, m_anterior;
    QList<QPair<QString, QString>> m_guardados; // (kept copy, original place)
    QStringList m_colocados;
};

} // namespace atualizador
