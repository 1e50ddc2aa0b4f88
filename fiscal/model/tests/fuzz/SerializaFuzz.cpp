// libFuzzer target: a libxml2 tree built from the bytes (text with every
// character the saver escapes, control characters and characters beyond ASCII
// in text and attributes, namespaces, empty elements, comments, processing
// instructions, CDATA) is written by the serializer exactly as libxml2's saver
// writes it, under the options the bytes choose.
#include "UFisSerializa.h"

#include "../ArvoreXmlDeBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    int opcoes = 0;
    velk::teste::ArvoreXmlDeBytes arvore(dados, tamanho);
    const velk::teste::DocumentoXml doc = arvore.monta(opcoes);
    const QByteArray libxml2 = velk::teste::TextoDoSalvadorLibxml2(doc.get(), opcoes);
    const QByteArray nosso = velk::SerializaDocumento(doc.get(), opcoes);
    if (nosso != libxml2) {
        std::fprintf(stderr, "opções %d\nnosso:   %s\nlibxml2: %s\n", opcoes,
                     nosso.toHex().constData(), libxml2.toHex().constData());
        std::abort();
    }
    return 0;
}
