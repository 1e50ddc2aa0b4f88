// The road of 1,000 receipts of 10 items, one after the other, against the
// fake tax authority: each is loaded, signed with its QR code, validated,
// sent as a synchronous batch of one, authorised and saved as nfeProc. Prints
// the median and the 99th percentile of the time per receipt. A program to
// run by hand: velk_fiscal_autorizacao_bench [receipts] [items].
#include "NfceTeste.h"
#include "SefazTeste.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSRecepcao.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace velk;
using namespace velk::teste;

int main(int argc, char** argv) {
    RaizTemporaria raiz;
    QCoreApplication app(argc, argv);
    const int notas = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int itens = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    // The shop of the test receipt, in Rio Grande do Sul, homologation.
    OpcoesCertificado loja;
    loja.cnpj = QStringLiteral("42530613000180");
    loja.razaoSocial = QStringLiteral("LOJA DO TESTE LTDA");
    AmbienteSefaz a(loja);
    TConfiguracoesNFe& c = a.nfe.Configuracoes();
    c.WebServices().SetUF(QStringLiteral("RS"));
    c.WebServices().SetParams(a.sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("RS")));
    c.Arquivos().SetSepararPorCNPJ(true);
    c.Arquivos().SetSepararPorMes(true);
    c.Arquivos().SetEmissaoPathNFe(true);
    c.Geral().SetValidarDigest(false); // as the point of sale configures it
    a.nfe.SetOnGerarLog({});

    const QByteArray nfce = NfceComItens(itens);
    TNotasFiscais& lista = a.nfe.NotasFiscais();
    std::vector<double> tempos, assinatura, envio;
    tempos.reserve(static_cast<std::size_t>(notas));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < notas; ++i) {
        QElapsedTimer relogio;
        relogio.start();
        lista.Clear();
        if (!lista.LoadFromString(nfce)) {
            std::fprintf(stderr, "nota %d não carregada\n", i + 1);
            return 1;
        }
        NotaFiscal& nota = lista[0];
        nota.NFe().Ide.nNF = 1000 + i;
        try {
            lista.Assinar();
            lista.Validar();
            const qint64 assinada = relogio.nsecsElapsed();
            a.nfe.WebServices().Envia("1", true, false);
            envio.push_back(static_cast<double>(relogio.nsecsElapsed() - assinada) / 1e6);
            assinatura.push_back(static_cast<double>(assinada) / 1e6);
            nota.GravarXML();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nota %d: %s\n", i + 1, e.what());
            return 1;
        }
        if (!nota.Confirmada()) {
            std::fprintf(stderr, "nota %d não autorizada\n", i + 1);
            return 1;
        }
        tempos.push_back(static_cast<double>(relogio.nsecsElapsed()) / 1e6);
    }
    const double segundos = static_cast<double>(total.elapsed()) / 1000.0;

    // Median and 99th percentile (nearest rank) of a sample, in milliseconds.
    const auto resumo = [](const char* nome, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        const double mediana = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        const auto p99 = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
        std::printf("%s: mediana %.2f ms, p99 %.2f ms, mínimo %.2f ms, máximo %.2f ms\n", nome,
                    mediana, v[p99 - 1], v.front(), v.back());
    };
    std::printf("%d NFC-e de %d itens em %.1f s\n", notas, itens, segundos);
    resumo("por nota", tempos);
    resumo("  carregar, assinar, validar", assinatura);
    resumo("  enviar e receber a resposta", envio);
    return 0;
}
