// libFuzzer target: any bytes handed to the NF-e reader either read or raise
// one of the reader's exceptions; nothing else (crash, leak, sanitizer report).
#include "UNFeXmlReader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    velk::TNFe nfe;
    velk::TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(QByteArray(reinterpret_cast<const char*>(dados), qsizetype(tamanho)));
    try {
        leitor.LerXml();
    } catch (const std::runtime_error&) {
        // every failure of the reader is one of these, with its message
    }
    return 0;
}
