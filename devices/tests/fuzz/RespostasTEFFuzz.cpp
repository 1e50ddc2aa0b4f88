// libFuzzer target: any bytes as a card response or backup file, read as the
// file-exchange response and as the card-library response, end in a clean
// read or a clean refusal; a read keeps every count within what its field
// can mean, and a key is found where a walk through the lines finds it.
#include "UFisTEFDCliSiTef.h"
#include "UFisTEFErro.h"
#include "UFisTEFResp.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velk;

namespace {
void Confere(bool condicao) {
    if (!condicao)
        std::abort();
}

int AchaLinhaAndando(const TFisTEFArquivo& a, const QString& chave) {
    const QString inicio = chave + QStringLiteral(" = ");
    for (int i = 0; i < a.Count(); ++i)
        if (a.Conteudo()[i].startsWith(inicio))
            return i;
    return -1;
}

template <typename T> void LeComo(const TFisTEFArquivo& arquivo) {
    T r;
    r.Conteudo().SetConteudo(arquivo.Conteudo());
    try {
        r.ConteudoToProperty();
    } catch (const EFisTEFArquivoRecusado&) {
        return;
    }
    Confere(r.QtdLinhasComprovante >= 0 && r.QtdLinhasComprovante <= MaxLinhasComprovanteTEF);
    Confere(r.ImagemComprovante1aVia.size() <= MaxLinhasComprovanteTEF);
    Confere(r.ImagemComprovante2aVia.size() <= MaxLinhasComprovanteTEF);
    Confere(r.QtdParcelas >= 0 && r.QtdParcelas <= MaxParcelasTEF);
    Confere(r.Parcelas.Count() <= MaxParcelasTEF);
    // A copy reads the same lines again: no refusal the first reading missed.
    T copia;
    copia.Assign(r);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho > std::size_t(TamanhoMaximoArquivoTEF))
        return 0;
    TFisTEFArquivo arquivo;
    arquivo.LeDados(QByteArray(reinterpret_cast<const char*>(dados), qsizetype(tamanho)));
    // The search by key agrees with a walk through the lines, for the keys of
    // the first lines (the walk is slow on purpose).
    for (int i = 0; i < arquivo.Count() && i < 64; ++i) {
        TFisTEFLinha& l = arquivo.GetLinha(i);
        const QString chave = l.Chave();
        Confere(arquivo.AchaLinha(chave) == AchaLinhaAndando(arquivo, chave));
        const QString normal = ChaveTEF(l.Identificacao(), l.Sequencia());
        Confere(arquivo.AchaLinha(normal) == AchaLinhaAndando(arquivo, normal));
        const TFisInformacao& info = arquivo.GetLinha(i).Informacao();
        (void)info.AsDate();
        (void)info.AsTime();
        (void)info.AsTimeStampSEC();
        (void)info.AsInt64();
    }
    LeComo<TFisTEFDRespTXT>(arquivo);
    LeComo<TFisTEFDRespCliSiTef>(arquivo);
    return 0;
}
