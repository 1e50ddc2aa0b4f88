// libFuzzer target: any bytes handed to the TXT reader as a file either read,
// answer "not a TXT NF-e" or raise one of the reader's exceptions with its
// message; nothing else (crash, hang, leak, sanitizer report).
#include "NFeRTXT.h"
#include "UFisNFe.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // The reader takes a path: one file, rewritten for every input.
    static QTemporaryDir pasta;
    static const QString caminho = pasta.filePath(QStringLiteral("nota.txt"));
    {
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(dados), qint64(tamanho));
    }
    velk::TNFe nfe;
    brindor::TNFeRTXT leitor(&nfe);
    try {
        if (leitor.CarregarArquivo(caminho))
            leitor.LerTxt();
    } catch (const std::runtime_error&) {
        // every refusal of the reader is one of these, with its message
    }
    return 0;
}
