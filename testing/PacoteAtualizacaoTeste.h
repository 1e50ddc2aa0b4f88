#pragma once
// Packages of a new version of the point of sale, as the maker publishes them,
// for the updater's tests: a ZIP of the program files with a manifest ("name
// TAB size TAB SHA-256 in hex" per line, "manifesto.txt") and its detached CMS
// signature ("manifesto.p7s", DER) made with a publisher certificate of the
// test CA. The stand-in point of sale is stamped with the version asked for.
#include "CertificadoTeste.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace velk::teste {

struct ArquivoPacoteTeste {
    QString nome; // path inside the program folder, "/" between folders
    QByteArray conteudo;
    bool executavel = false;
    // A symbolic link whose target is `conteudo`, as zip stores one made on Unix.
    bool linkSimbolico = false;
};

struct OpcoesPacoteTeste {
    // What the archive holds for these names instead of the content the
    // manifest describes (a file changed after signing).
    QMap<QString, QByteArray> conteudoNoArquivo;
};

// The package as bytes; throws std::runtime_error when it cannot be built.
QByteArray MontaPacoteAtualizacao(const QList<ArquivoPacoteTeste>& arquivos,
                                  const CertificadoTeste& editor,
                                  const OpcoesPacoteTeste& opcoes = {});

// The stand-in point of sale (testing/pos-falsa) carrying version `versao`
// ("1.2.7.2") in its file, as bytes.
QByteArray PosFalsa(const QString& versao);

// Writes `bytes` to `caminho` with the mode of a program (rwxr-xr-x).
void GravaExecutavel(const QString& caminho, const QByteArray& bytes);

} // namespace velk::teste
