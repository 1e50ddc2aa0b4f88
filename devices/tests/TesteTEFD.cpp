// The component on its own and with its default file-exchange kind.
#include "MundoTEF.h"
#include "UCaminhos.h"
#include "UFisTEFErro.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

// CRT's checks are tried from the innermost outwards: missing initialisation, then a wrong printer
// state, then a zero amount. Each new fault is added while the earlier ones still hold, so the
// message that comes back shows which check runs first.
TEST(TEFD, ComponenteNovoRecusaCartaoSemTocarArquivos) {
    MundoTEF m;
    m.Dono->SubTotal = V("10,00");
    EXPECT_EQ(
        Erro<EFisTEFDGPNaoInicializado>([&] { m.TEF->CRT(V("10,00"), QStringLiteral("03")); }),
        QStringLiteral("Gerenciador Padrão: PagGo não foi inicializado"));
    // A refused payment must leave no trace: neither a backup copy nor a request file, since
    // either could be taken for a real transaction at a later start.
    EXPECT_TRUE(QDir(m.Backup()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(m.Pasta())
                    .entryList({QStringLiteral("*.tef"), QStringLiteral("*.001")}, QDir::Files)
                    .isEmpty());

    // The point of sale answers "O": the state check comes first.
    m.Dono->Estado = QLatin1Char('O');
    EXPECT_EQ(
        Erro<EFisTEFDErro>([&] { m.TEF->CRT(V("10,00"), QStringLiteral("03")); }),
        QStringLiteral("ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\""));
    // The state is still "O" here, yet ADM complains about the initialisation and not about the
    // state, unlike CRT just above.
    EXPECT_EQ(Erro<EFisTEFDGPNaoInicializado>([&] { m.TEF->ADM(TFisTEFDTipo::gpNenhum); }),
              QStringLiteral("Gerenciador Padrão: PagGo não foi inicializado"));
    // State "O" and the missing initialisation both still apply, so getting "Valor inválido"
    // proves that the amount is checked before either of them.
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->CRT(V("0"), QStringLiteral("03")); }),
              QStringLiteral("Valor inválido"));
    // Nothing enabled: initialising all kinds initialises none; cancelling only empties.
    m.TEF->Inicializar(TFisTEFDTipo::gpNenhum);
    EXPECT_FALSE(m.TEF->Inicializado());
    m.TEF->CancelarTransacoesPendentes();
    m.TEF->ImprimirTransacoesPendentes();
    EXPECT_TRUE(m.Dono->Comandos.isEmpty());
    // A default Currency is zero, so this says that nothing pending was paid.
    EXPECT_EQ(m.TEF->RespostasPendentes().TotalPago(), Currency());
}

TEST(TEFD, EventosExigidosNaInicializacao) {
    // With false as second argument the world leaves OnAguardaResp unset, which is the event the
    // first check below misses.
    MundoTEF m(QString(), false);
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef); }),
              QStringLiteral("Evento \"OnAguardaResp\" não programado"));
    // A failed initialisation must not leave the kind marked as ready.
    EXPECT_FALSE(m.TEF->TEFCliSiTef().Inicializado());
    // OnAguardaResp is still unset at this point, so an error that names OnInfoECF shows that this
    // event is looked for first.
    m.TEF->OnInfoECF = nullptr;
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->Inicializar(TFisTEFDTipo::gpPayGo); }),
              QStringLiteral("Evento \"OnInfoECF\" não programado"));
}

TEST(TEFD, LimitesDosAjustes) {
    TFisTEFD tef;
    // The values sit on both sides of each limit: 9 and 501 are refused, 10 and 500 are accepted.
    // "sem erro" is what Erro returns when nothing is thrown.
    const struct {
        int valor;
        const char* erro;
    } casos[] = {{9, "Valor mínimo de EsperaSleep deve ser: 10"},
                 {501, "Valor máximo de EsperaSleep deve ser: 500"},
                 {10, "sem erro"},
                 {500, "sem erro"}};
    for (const auto& c : casos)
        EXPECT_EQ(Erro<EFisTEFDErro>([&] { tef.SetEsperaSleep(c.valor); }),
                  QString::fromUtf8(c.erro));
    // A negative maximum is not an error but becomes 0, which the payment check treats as no
    // limit.
    tef.SetNumeroMaximoCartoes(-3);
    EXPECT_EQ(tef.NumeroMaximoCartoes(), 0);
    // The default must be read before the setter below replaces it. PastaPrograma() is joined to
    // "TEF" directly, so it has to end in a separator.
    EXPECT_EQ(tef.PathBackup(), PastaPrograma() + QStringLiteral("TEF"));
    // The setter drops a trailing separator, even a backslash after a path written with slashes,
    // because file names are later appended with their own "/".
    tef.SetPathBackup(QStringLiteral("/tmp/velk\\"));
    EXPECT_EQ(tef.PathBackup(), QStringLiteral("/tmp/velk"));
    // One pending response, even an empty one, is enough to lock AutoFinalizarCupom, so tests that
    // need another value set it before the first card.
    tef.RespostasPendentes().Add(std::make_unique<TFisTEFDResp>());
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { tef.SetAutoFinalizarCupom(false); }),
              QStringLiteral(
                  "Existem Respostas Pendentes. Não é possível alterar \"AutoFinalizarCupom\""));
}

TEST(TEFD, RespostasDoECF) {
    MundoTEF m;
    const struct {
        const char* estado;
        const char* resultado;
    } estados[] = {{"v", "V"}, {"L", "L"}, {"X", "erro"}};
    // A lower-case answer is accepted and returned in upper case ("v" gives "V"), while an unknown
    // letter throws. Only the start of that message is compared; a different text lands in r
    // itself, so a failure prints it.
    for (const auto& c : estados) {
        m.Dono->Estado = QLatin1Char(c.estado[0]);
        QString r;
        try {
            r = m.TEF->EstadoECF();
        } catch (const EFisTEFDECF& e) {
            r = e.Mensagem().startsWith(
                    QStringLiteral("Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:"))
                    ? QStringLiteral("erro")
                    : e.Mensagem();
        }
        EXPECT_EQ(r, QLatin1String(c.resultado));
    }
    // Without a second argument, text that is not a number quietly becomes zero.
    m.Dono->TotalAPagar = QStringLiteral("abc");
    EXPECT_EQ(m.TEF->InfoECFAsDouble(TFisTEFDInfoECF::ineTotalAPagar), Currency());
    // The dot is taken as a thousands separator: "1.234,50" reads as 1234,50.
    m.Dono->TotalAPagar = QStringLiteral("1.234,50");
    EXPECT_EQ(m.TEF->InfoECFAsDouble(TFisTEFDInfoECF::ineTotalAPagar), V("1234,50"));
    m.TEF->OnInfoECF = [](TFisTEFDInfoECF, QString& r) { r = QStringLiteral("abc"); };
    // Passing the marker as the default value turns a failed conversion into an exception that
    // names the event and the item asked for, where the call above returned zero.
    EXPECT_EQ(Erro<EFisTEFDErro>([&] {
                  m.TEF->InfoECFAsDouble(TFisTEFDInfoECF::ineSubTotal,
                                         Currency::DeInteiro(TFisTEFD::MarcadorErroConversao));
              }),
              QStringLiteral("Erro na conversão do Valor Retornado de: OnInfoECF( ineSubTotal)"));
    // An owner that keeps answering nothing is asked three times, then its
    // silence is a failure the operator decides on (here: No).
    int perguntas = 0;
    m.TEF->OnInfoECF = [&](TFisTEFDInfoECF, QString&) { ++perguntas; };
    EXPECT_EQ(Erro<EFisTEFDECF>([&] { m.TEF->EstadoECF(); }),
              QStringLiteral("Sem resposta de \"OnInfoECF( ineEstadoECF )\""));
    EXPECT_EQ(perguntas, 3);
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmYesNo),
              QStringList{QStringLiteral("Impressora não responde.\r\nDeseja continuar ?")});
    // ECF commands the owner does not handle.
    m.TEF->OnComandaECF = [](TFisTEFDOperacaoECF, TFisTEFDResp&, int&) {};
    // The handler leaves its result argument untouched, and the component reports the operation as
    // not handled. This differs from the next case, where the handler answers 0 and the operation
    // counts as tried and failed, so the two need separate messages.
    EXPECT_EQ(Erro<EFisTEFDECF>([&] { m.TEF->ComandarECF(TFisTEFDOperacaoECF::opeFechaCupom); }),
              QStringLiteral("Operação [opeFechaCupom] não tratada em \"OnComandaECF\""));
    m.TEF->OnComandaECF = [](TFisTEFDOperacaoECF, TFisTEFDResp&, int& r) { r = 0; };
    EXPECT_EQ(Erro<EFisTEFDECF>([&] { m.TEF->ComandarECF(TFisTEFDOperacaoECF::opeFechaCupom); }),
              QStringLiteral("Erro ao executar Operação: [opeFechaCupom]"));
    // The QR code text reaches the owner as an ordinary customer message with "QRCODE=" in front.
    m.TEF->DoExibeQRCode(QStringLiteral("abc"));
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmExibirMsgCliente),
              QStringList{QStringLiteral("QRCODE=abc")});
}

TEST(TEFD, VerificacaoDoPagamento) {
    MundoTEF m;
    m.Dono->SubTotal = V("50,00");
    // With 50,00 to pay and 10,00 of change allowed the limit is 60,00. The cases show a tolerance
    // of one cent: 60,01 still passes and 60,02 is refused.
    m.TEF->TrocoMaximo = V("10,00");
    const struct {
        const char* valor;
        const char* erro;
    } casos[] = {{"60,00", "sem erro"},
                 {"60,01", "sem erro"},
                 {"60,02", "Operação TEF permite Troco Máximo de R$ 10,00"},
                 {"0", "Valor inválido"}};
    for (const auto& c : casos)
        EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->TEF().VerificarTransacaoPagamento(V(c.valor)); }),
                  QString::fromUtf8(c.erro))
            << c.valor;
    // With no change allowed the tolerance is gone too: 50,01 against 50,00 is refused, and the
    // message speaks of the balance instead of the change.
    m.TEF->TrocoMaximo = Currency();
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->TEF().VerificarTransacaoPagamento(V("50,01")); }),
              QStringLiteral("Operação TEF deve ser limitada ao Saldo restante a Pagar"));
    m.TEF->SetMultiplosCartoes(true);
    m.TEF->SetNumeroMaximoCartoes(2);
    // Two pending cards of 10,00 reach the maximum of 2. The new 10,00 would fit the remaining
    // 30,00, so only the number of cards can be the reason for the refusal.
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_unique<TFisTEFDResp>();
        r->ValorTotal = V("10,00");
        m.TEF->RespostasPendentes().Add(std::move(r));
    }
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->TEF().VerificarTransacaoPagamento(V("10,00")); }),
              QStringLiteral("Multiplos Cartões Limitado a 2 operações."));
}

TEST(TEFD, UltimoCartaoPermitidoDeveQuitarOSaldo) {
    // Sale of 100,00; the pending cards leave the balance the check sees.
    const QString ultimo = QStringLiteral("Multiplos Cartões Limitado a 2 operações.\r\nEsta "
                                          "Operação TEF deve ser igual ao Saldo a Pagar");
    // In the first rows 30,00 of 100,00 is pending, so with a maximum of 2 the next card is the
    // last one and must pay the remaining 70,00: 50,00 is refused, 70,00 passes. A maximum of 3
    // leaves room for another card, 0 sets no limit, and without multiple cards the rule does not
    // apply. With two cards pending the limit is already reached, and the shorter message comes
    // back.
    const struct {
        bool cliSiTef, multiplos;
        int maximo;
        QStringList pendentes;
        const char* valor;
        QString erro;
    } casos[] = {
        {false, true, 2, {"30,00"}, "50,00", ultimo},
        {false, true, 2, {"30,00"}, "70,00", "sem erro"},
        {false, true, 3, {"30,00"}, "50,00", "sem erro"},
        {false, true, 0, {"30,00"}, "50,00", "sem erro"},
        {false, false, 2, {"30,00"}, "50,00", "sem erro"},
        {false,
         true,
         2,
         {"30,00", "20,00"},
         "50,00",
         QStringLiteral("Multiplos Cartões Limitado a 2 operações.")},
        // The rule is the file-exchange kinds' only.
        {true, true, 2, {"30,00"}, "50,00", "sem erro"},
    };
    for (const auto& c : casos) {
        // A new world per row keeps the pending cards of one case out of the balance and card
        // count of the next.
        MundoTEF m;
        m.Dono->SubTotal = V("100,00");
        m.TEF->SetMultiplosCartoes(c.multiplos);
        m.TEF->SetNumeroMaximoCartoes(c.maximo);
        for (const QString& valor : c.pendentes) {
            auto r = std::make_unique<TFisTEFDResp>();
            r->ValorTotal = *Currency::DeTextoBr(valor);
            m.TEF->RespostasPendentes().Add(std::move(r));
        }
        // The cast gives both branches a common base type, so the reference binds to the
        // component's own object and the check sees its pending cards.
        TFisTEFDClass& tipo =
            c.cliSiTef ? static_cast<TFisTEFDClass&>(m.TEF->TEFCliSiTef()) : m.TEF->TEFPayGo();
        EXPECT_EQ(Erro<EFisTEFDErro>([&] { tipo.VerificarTransacaoPagamento(V(c.valor)); }), c.erro)
            << c.cliSiTef << c.multiplos << c.maximo << c.pendentes.size() << c.valor;
    }
}

TEST(TEFD, AgrupamentoDasPendentes) {
    // Grouping works on the pending list alone, so a bare component without an owner or events is
    // enough.
    TFisTEFD tef;
    const struct {
        const char* indice;
        int ordem;
        const char* valor;
    } respostas[] = {{"03", 0, "10,00"},
                     {"03", 0, "5,00"},
                     {"04", 0, "2,00"},
                     {"05", 2, "1,00"},
                     {"06", 1, "1,00"}};
    for (const auto& c : respostas) {
        auto r = std::make_unique<TFisTEFDResp>();
        r->SetIndiceFPG_ECF(QLatin1String(c.indice));
        r->SetOrdemPagamento(c.ordem);
        r->ValorTotal = V(c.valor);
        tef.RespostasPendentes().Add(std::move(r));
    }
    TFisTEFDArrayGrupoRespostasPendentes g;
    // Responses with the same index and order are merged and their values added, and the groups
    // come out by ascending order number. Thus the two "03" entries become one of 15,00, and "06"
    // with order 1 moves ahead of "05" with order 2, although it was added later.
    tef.AgruparRespostasPendentes(g);
    // An assertion that ends the test, because the loop below indexes the expected table by the
    // size of g.
    ASSERT_EQ(g.size(), 4u);
    const struct {
        const char* indice;
        int ordem;
        const char* total;
    } esperados[] = {{"03", 0, "15,00"}, {"04", 0, "2,00"}, {"06", 1, "1,00"}, {"05", 2, "1,00"}};
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].IndiceFPG_ECF, QLatin1String(esperados[i].indice));
        EXPECT_EQ(g[i].OrdemPagamento, esperados[i].ordem);
        EXPECT_EQ(g[i].Total, V(esperados[i].total));
    }
}

TEST(TEFD, TipoPadraoSemGerenciadorEsperaOStatusEDesiste) {
    RelogioAndando relogio;
    MundoTEF m;
    TFisTEFDClass& payGo = m.TEF->TEFPayGo();
    // The four exchange files are pointed into the world's own folder, so the test uses no real
    // payment program's folders. The first pair spells out its type, and the other braces are
    // converted to it.
    for (auto [arquivo, nome] : {std::pair{&payGo.ArqTemp, "req/intpos.tmp"},
                                 {&payGo.ArqReq, "req/intpos.001"},
                                 {&payGo.ArqSTS, "resp/intpos.sts"},
                                 {&payGo.ArqResp, "resp/intpos.001"}})
        *arquivo = m.Pasta() + QLatin1Char('/') + QLatin1String(nome);
    // Both folders must exist before the component writes its request.
    QDir().mkpath(m.Pasta() + QStringLiteral("/req"));
    QDir().mkpath(m.Pasta() + QStringLiteral("/resp"));
    // With automatic activation off, silence ends in an exception; left on, the component would
    // try to start the program and wait again.
    m.TEF->SetAutoAtivarGP(false);
    EXPECT_EQ(Erro<EFisTEFDGPNaoResponde>([&] { m.TEF->Inicializar(TFisTEFDTipo::gpPayGo); }),
              QStringLiteral("O gerenciador padrão PagGo não está ativo !"));
    EXPECT_FALSE(payGo.Inicializado());
    const QList<int>& c = m.Dono->Contagem;
    // Guards first() and last() below, which need a list that is not empty.
    ASSERT_GE(c.size(), 3);
    // The count starts at 7, or at 6 if the clock has already moved on, passes 0 and ends with -1,
    // which tells the owner that the wait is over.
    EXPECT_LE(c.first(), 7);
    EXPECT_GE(c.first(), 6);
    EXPECT_EQ(c.last(), -1);
    EXPECT_TRUE(c.contains(0));
    // Reading the list backwards must give ascending numbers. Repeated values are fine, since the
    // wait may report the same second more than once.
    EXPECT_TRUE(std::is_sorted(c.rbegin(), c.rend())) << "a contagem só desce";
    // The request stays for the next initialisation to delete.
    QFile req(payGo.ArqReq);
    ASSERT_TRUE(req.open(QIODevice::ReadOnly));
    const QByteArray texto = req.readAll();
    // The ID in 001-000 varies from run to run, so only the text before it and the closing line
    // are compared.
    EXPECT_TRUE(texto.startsWith("000-000 = ATV\r\n001-000 = ")) << texto.constData();
    EXPECT_TRUE(texto.endsWith("999-999 = 0\r\n")) << texto.constData();
}
