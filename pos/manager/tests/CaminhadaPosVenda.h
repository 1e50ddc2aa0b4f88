#pragma once
// The world of a crash walk after the sale (cancelling, voiding, resending,
// the stock catch-up): the sale screen with the back office linked, the
// back office moving EST1 as well as ESTMEDIO, kits posted as their
// components (a kit of two), and the manager on the same issue world. The
// parent prepares it once per case and sells through the sale screen; each
// child (CaminhadaQueda.h) builds it again on the inherited databases and
// authority and acts from there; after each kill the parent starts the
// program again and checks every sale row (ConfereVendasQueda.h).
#include "CaminhadaQueda.h"
#include "ConfereVendasQueda.h"
#include "MundoCaixa.h"
#include "MundoGerenciador.h"

#include <QString>
#include <cstdint>
#include <memory>

class TFrmGerenciador;

namespace teste {

// A sale made by Vende().
struct VendaCaminhada {
    int venda = 0; // COD_VEN
    int numero = 0;
    QString chave;
};

class CaminhadaPosVenda {
public:
    // Products of the sale: two items and the kit (its components are
    // ComponenteKit1 x1 and ComponenteKit2 x2).
    static constexpr int Item1 = 1;
    static constexpr int Item2 = 3;
    static constexpr int Kit = 36;
    static constexpr int ComponenteKit1 = 5;
    static constexpr int ComponenteKit2 = 2;

    // In the parent: the world prepared and handed down to the children; in
    // a child: the parent's world.
    CaminhadaPosVenda();
    ~CaminhadaPosVenda();

    MundoCaixa& caixa() { return m_caixa; }
    MundoGerenciador& gerenciador() { return *m_gerenciador; }
    velk::teste::SefazFalsa& sefaz() { return m_caixa.sefaz(); } // the parent's only
    void sql(const QString& comandos) { m_caixa.sql(comandos); }
    QString terminal(const QString& consulta) { return m_caixa.terminal(consulta); }
    QString retaguarda(const QString& consulta) {
        return m_caixa.fechamento().retaguarda(consulta);
    }

    // A cash sale of the two items and the kit through the sale screen (F11,
    // cash of 100,00, the change, no DANFE), issued; the sale is checked to
    // be authorised.
    VendaCaminhada Vende();

    // The program's start after a kill: the start-up's checks of the sales,
    // then the sale screen's start-up job.
    void Reinicia();
    // `caso` ("Suite.DISABLED_Filho") as a child at point `n`, the parent's
    // connections closed meanwhile.
    velk::teste::FilhoQueda RodaFilho(const QString& caso, std::int64_t n, int limiteMs = 300000);
    // Every sale row checked after point `n`.
    void Confere(std::int64_t n);
    // After a kill at point `n` (or a child that ran to its end): a start, the
    // check, a second start, the check again.
    void ReiniciaEConfere(std::int64_t n);

    // The manager, shown, with its list loaded (the parent's or a child's).
    std::unique_ptr<TFrmGerenciador> AbreGerenciador();

    // The back office's balances before the first sale.
    const SaldosRetaguarda& saldosAntes() const { return m_antes; }

private:
    MundoCaixa m_caixa;
    std::unique_ptr<MundoGerenciador> m_gerenciador;
    SaldosRetaguarda m_antes;
};

} // namespace teste
