#pragma once
// The world of an NFC-e issue test: the sale world (demo terminal, data
// module, clock), the shop's certificate in the installation's certificate
// folder, the published schemas in the program folder and the fake tax
// authority of MG answering the fiscal component over HTTPS.
#include "CertificadoTeste.h"
#include "MundoVenda.h"
#include "SefazFalsa.h"
#include "UCurrency.h"
#include "VelkTeste.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDMVELK;

namespace teste {

struct PagamentoTeste {
    int forma = 1; // FORMAS_PAGAMENTO.CODIGO
    QString descricao;
    velk::Currency valor;
};

class MundoEmissao {
public:
    explicit MundoEmissao(const velk::teste::OpcoesCertificado* opcoes = nullptr);
    ~MundoEmissao();

    MundoVenda& venda() { return m_venda; }
    velk::teste::SefazFalsa& sefaz() { return *m_sefaz; }
    const velk::teste::CertificadoTeste& certificado() const { return *m_certificado; }
    // PEM of the CA of the shop's certificate.
    const QString& acPem() const { return m_acPem; }
    void sql(const QString& comandos) { m_venda.sql(comandos); }
    QVariant valor(const QString& consulta) { return m_venda.valor(consulta); }
    // A column of the sale's VENDAS row.
    QVariant coluna(int venda, const QString& nome);

    // Stores a sale as the closing window leaves it before FechaCupomNFCe:
    // items of the given products at the given price (one unit each), the
    // totals with the closing discount, the payments in the payment book and
    // in VENDAS_FORMAS_PAGAMENTO (with the change row), the closing window's
    // discount and change. CodVendaAtual is the new sale.
    int NovaVenda(const std::vector<int>& produtos, velk::Currency preco, velk::Currency desconto,
                  const std::vector<PagamentoTeste>& pagamentos, velk::Currency troco);
    // The usual sale: three items of 10.00, discount 1.00, 50.00 in cash, change 21.00.
    int VendaPadrao();
    // Links the demo back office (ConectadoVELK): a resend refreshes the
    // sale's client and products from it.
    void LigaRetaguarda();
    // Writes down this world for a crash walk's children (CaminhadaQueda.h):
    // a child's MundoEmissao then uses these databases, this certificate and
    // this authority instead of its own (and has no sefaz()).
    void EntregaAoFilho();
    void sqlRetaguarda(const QString& comandos);

private:
    MundoVenda m_venda;
    velk::teste::AcTeste m_ac;
    std::unique_ptr<velk::teste::CertificadoTeste> m_certificado;
    std::unique_ptr<velk::teste::SefazFalsa> m_sefaz;
    QString m_acPem;
    std::unique_ptr<TDMVELK> m_velk; // closed before the databases are dropped
};

// Message windows of the issue: each answer keeps the text shown and presses
// Yes (sim) or No.
struct MensagensVistas {
    QStringList textos;
    void Responde(velk::teste::RoteiroModal& roteiro, bool sim = true);
};

} // namespace teste
