// The manager's list: filters, search, total, icons, presets, keys.
#include "MundoGerenciador.h"
#include "UDM.h"
#include "UVendasCaixa.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using teste::NotaTeste;
using ::testing::ElementsAre;

namespace {

NotaTeste N(int numero) {
    NotaTeste n;
    n.numero = numero;
    return n;
}

// Company 1 series 1 and 2, and company 2, around 14/03/2025.
void Lancamentos(MundoGerenciador& m) {
    NotaTeste a = N(1305);
    a.nome = QStringLiteral("MARCOS LIMA");
    m.Nota(a);
    NotaTeste c = N(1306);
    c.cancelada = QStringLiteral("S");
    c.status = QStringLiteral("Cancelada");
    c.cstat = 101;
    m.Nota(c);
    NotaTeste o = N(1307);
    o.offline = 1;
    o.protocolo.clear();
    o.dataAut = {};
    o.status = QStringLiteral("Não enviada");
    o.cstat = 0;
    m.Nota(o);
    // Authorised the next day: listed by emission, not in the day's total.
    NotaTeste d = N(1309);
    d.total = QStringLiteral("100.00");
    d.dataAut = QDateTime(QDate(2025, 3, 15), QTime(8, 0));
    m.Nota(d);
    // Emitted the day before, authorised on the 14th: in the total only.
    NotaTeste v = N(1308);
    v.total = QStringLiteral("5.50");
    v.dataVen = QDate(2025, 3, 13);
    m.Nota(v);
    // Client and sale type deleted since.
    NotaTeste x = N(1310);
    x.cliente = 999;
    x.tipoVenda = 999;
    x.total = QStringLiteral("1.00");
    m.Nota(x);
    // Series 2 of the same company, same number.
    NotaTeste s2 = N(1305);
    s2.serie = 2;
    s2.total = QStringLiteral("1200.00");
    m.Nota(s2);
    // Another company, same number and series.
    NotaTeste e2 = N(1305);
    e2.empresa = 2;
    e2.total = QStringLiteral("7.00");
    m.Nota(e2);
    // An old cancelled receipt and an old customer.
    NotaTeste velha = N(900);
    velha.dataVen = QDate(2010, 5, 2);
    velha.dataAut = QDateTime(QDate(2010, 5, 2), QTime(9, 0));
    velha.cancelada = QStringLiteral("S");
    velha.status = QStringLiteral("Cancelada");
    velha.cstat = 101;
    m.Nota(velha);
    NotaTeste maria = N(1100);
    maria.nome = QStringLiteral("MARIA SOUZA");
    maria.dataVen = QDate(2024, 1, 10);
    maria.dataAut = QDateTime(QDate(2024, 1, 10), QTime(9, 0));
    m.Nota(maria);
    NotaTeste ana = N(1101);
    ana.nome = QStringLiteral("ANA MARIA");
    m.Nota(ana);
}

int Icone(const TFrmGerenciador& f, int numero) {
    for (const TLinhaNFce& l : f.QNFce.Linhas())
        if (l.NFCE_NUM == numero)
            return TModeloNFce::IndiceIcone(l);
    return -2;
}

} // namespace

TEST(GerenciadorLista, FiltrosBuscaETotal) {
    MundoGerenciador m;
    Lancamentos(m);
    auto f = m.Abre();
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-todas"));
    // "Todas" of today, by emission: company 1, series 1, number descending.
    EXPECT_THAT(MundoGerenciador::Numeros(*f), ElementsAre(1310, 1309, 1307, 1306, 1305, 1101));
    EXPECT_EQ(Icone(*f, 1307), 6);
    EXPECT_EQ(Icone(*f, 1306), 0);
    EXPECT_EQ(Icone(*f, 1305), 1);
    EXPECT_EQ(f->ui.lbl_count->text(), QStringLiteral("6"));
    EXPECT_FALSE(
        f->QNFce.data(f->QNFce.index(2, TModeloNFce::STATUS), Qt::DecorationRole).isNull());
    // Authorised on the 14th, every series of the company: 10 + 5,50 + 1 +
    // 1.200 + 10 (ANA MARIA).
    EXPECT_EQ(f->ui.txt_total_nfce->text(), QStringLiteral(" 1.226,50"));
    // The sale whose client and sale type are gone is there.
    EXPECT_EQ(f->QNFce.Linhas().front().NOME_TPV, QString());

    // A whole number finds that number only; a name start finds every
    // period; partial numbers find nothing.
    const struct {
        const char* busca;
        QList<int> numeros;
    } buscas[] = {{"1305", {1305}}, {"MAR", {1305, 1100}}, {"130", {}}};
    for (const auto& b : buscas) {
        f->ui.txt_busca->setFocus();
        f->ui.txt_busca->clear();
        QTest::keyClicks(f->ui.txt_busca, QString::fromLatin1(b.busca).toLower());
        EXPECT_EQ(f->ui.txt_busca->text(), QString::fromLatin1(b.busca));
        QTest::keyClick(f->ui.txt_busca, Qt::Key_Return);
        EXPECT_EQ(MundoGerenciador::Numeros(*f), b.numeros) << b.busca;
    }
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-busca"));

    // "Canceladas": since 2000, period closed, no total.
    f->ui.Combo->setCurrentIndex(1);
    f->ComboChange();
    EXPECT_TRUE(f->ui.txt_busca->text().isEmpty());
    EXPECT_THAT(MundoGerenciador::Numeros(*f), ElementsAre(1306, 900));
    EXPECT_FALSE(f->ui.EdtDataIni->isEnabled());
    EXPECT_TRUE(f->ui.rb_aut->isChecked());
    EXPECT_EQ(f->ui.txt_total_nfce->text(), QStringLiteral(" 0,00"));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-canceladas"));

    // By authorisation a receipt without authorisation time is never listed.
    f->Image2Click();
    f->ui.rb_aut->click();
    EXPECT_THAT(MundoGerenciador::Numeros(*f), ElementsAre(1310, 1308, 1306, 1305, 1101));
}

// Legend, filter list and radio buttons preset the filter and the period.
TEST(GerenciadorLista, AtalhosDoFiltro) {
    MundoGerenciador m;
    Lancamentos(m);
    auto f = m.Abre();
    const struct {
        const char* nome;
        std::function<void(TFrmGerenciador&)> aciona;
        bool autorizacao;
        int filtro;
        bool periodo;
    } casos[] = {
        {"legenda Canceladas", [](TFrmGerenciador& g) { g.ui.Image3->click(); }, true, 1, false},
        {"legenda Todas", [](TFrmGerenciador& g) { g.ui.Image2->click(); }, false, 0, true},
        {"legenda Enviadas", [](TFrmGerenciador& g) { g.ui.Image1->click(); }, true, 3, true},
        {"legenda Não autorizadas", [](TFrmGerenciador& g) { g.ui.Image11->click(); }, false, 2,
         false},
        {"lista Todas",
         [](TFrmGerenciador& g) {
             g.ui.Combo->setCurrentIndex(0);
             g.ComboChange();
         },
         false, 0, true},
        {"lista Enviadas",
         [](TFrmGerenciador& g) {
             g.ui.Combo->setCurrentIndex(3);
             g.ComboChange();
         },
         true, 3, true},
        {"lista Contingência",
         [](TFrmGerenciador& g) {
             g.ui.Combo->setCurrentIndex(2);
             g.ComboChange();
         },
         false, 2, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        f->ui.txt_busca->setText(QStringLiteral("XYZ"));
        c.aciona(*f);
        EXPECT_TRUE(f->ui.txt_busca->text().isEmpty());
        EXPECT_EQ(f->ui.rb_aut->isChecked(), c.autorizacao);
        EXPECT_EQ(f->ui.Combo->currentIndex(), c.filtro);
        EXPECT_EQ(f->ui.gbPeriodo->isEnabled(), c.periodo);
        EXPECT_EQ(f->ui.EdtDataFin->isEnabled(), c.periodo);
    }
    // Contingency since 2000.
    EXPECT_THAT(MundoGerenciador::Numeros(*f), ElementsAre(1307));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-contingencia"));

    // Keys: Enter walks the fields, a date change empties the search, Esc closes.
    f->ui.Image2->click();
    f->ui.EdtDataIni->setFocus();
    QTest::keyClick(f->ui.EdtDataIni, Qt::Key_Return);
    EXPECT_TRUE(f->ui.EdtDataFin->hasFocus());
    QTest::keyClick(f->ui.EdtDataFin, Qt::Key_Return);
    EXPECT_TRUE(f->ui.Combo->hasFocus());
    QTest::keyClick(f->ui.Combo, Qt::Key_Return);
    EXPECT_TRUE(f->ui.BtnOk->hasFocus());
    f->ui.txt_busca->setText(QStringLiteral("1305"));
    f->ui.EdtDataIni->setText(QStringLiteral("01/03/2025"));
    EXPECT_TRUE(f->ui.txt_busca->text().isEmpty());
    f->ui.BtnOk->click();
    EXPECT_THAT(MundoGerenciador::Numeros(*f),
                ElementsAre(1310, 1309, 1308, 1307, 1306, 1305, 1101));
    QTest::keyClick(f->ui.txt_busca, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
}

// An expired certificate; the support user.
TEST(GerenciadorLista, CertificadoVencidoESuporte) {
    MundoGerenciador m;
    Lancamentos(m);
    CertificadoVencido = true;
    auto f = m.Abre();
    for (QPushButton* b :
         {f->ui.cmd_consulta_webserver, f->ui.cmd_enviar_pendentes, f->ui.cmd_consultar_pendentes,
          f->ui.cmd_consultar_nfce, f->ui.cmd_inutilizar_nfce, f->ui.cmd_cancela_nfce,
          f->ui.cmd_valida_nfce, f->ui.cmd_atualiza_protocolo})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b :
         {f->ui.cmd_imprimir_nfce, f->ui.cmd_enviar_xml, f->ui.cmd_enviar_xml_cont})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(f->ui.cmd_suporte->isVisibleTo(f.get()));
    EXPECT_FALSE(f->ui.E1->isVisible());
    EXPECT_EQ(f->ui.dtp_mes->date(), QDate(2025, 2, 1));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-certificado-vencido"));
    f.reset();
    CertificadoVencido = false;

    // The support user sees the repairs and is asked about XML recovery.
    CodUsuario = 4826;
    RecuperaXML = true;
    velk::teste::RoteiroModal roteiro;
    m.Responde(roteiro, true);
    f = m.Abre();
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Modo Recupera XML"));
    EXPECT_FALSE(RecuperaXML);
    EXPECT_TRUE(f->ui.cmd_suporte->isVisibleTo(f.get()));
    EXPECT_TRUE(f->ui.E1->isVisible());
    EXPECT_TRUE(f->ui.Z1->isVisible());
    f->ui.cmd_suporte->click();
    EXPECT_TRUE(f->ui.gb_suporte->isVisibleTo(f.get()));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-suporte"));
}

// The main menu's entry and the registry open the manager.
TEST(GerenciadorLista, RegistroAbreOGerenciador) {
    MundoGerenciador m;
    RegistraJanelasGerenciador();
    velk::teste::RoteiroModal roteiro;
    bool visto = false;
    roteiro.espera(QStringLiteral("Gerenciamento de NFC-e"), [&visto](QDialog& d) {
        visto = FrmGerenciador == &d;
        d.reject();
    });
    EXPECT_TRUE(AbreJanela(QStringLiteral("TFrmGerenciador")).has_value());
    EXPECT_TRUE(visto);
    EXPECT_EQ(FrmGerenciador, nullptr);
    RegistraJanela(QStringLiteral("TFrmGerenciador"), {});
}

// Opened from the sale screen's pending notice: every contingency receipt
// since 2000, the period closed.
TEST(GerenciadorLista, AbertoPeloAvisoDePendentes) {
    MundoGerenciador m;
    Lancamentos(m);
    auto tela = std::make_unique<TFrmVendasCaixa>();
    FrmVendasCaixa = tela.get();
    tela->AvisoNotasPendentes = QStringLiteral("1");
    auto f = m.Abre();
    EXPECT_THAT(MundoGerenciador::Numeros(*f), ElementsAre(1307));
    EXPECT_TRUE(f->ui.rb_emi->isChecked());
    EXPECT_EQ(f->ui.Combo->currentIndex(), 2);
    EXPECT_FALSE(f->ui.gbPeriodo->isEnabled());
    EXPECT_FALSE(f->ui.EdtDataIni->isEnabled());
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-aviso-pendentes"));
    f.reset();
    tela.reset();
    FrmVendasCaixa = nullptr;
}

// On a wide screen (1366 x 768) the manager grows by the smaller factor (PH,
// 100 %): it keeps its design size, every filter within reach.
TEST(GerenciadorLista, TelaLargaCabeNaTela) {
    MundoGerenciador m;
    const double pw = DM->PW, ph = DM->PH;
    DM->PW = 1366.0 * 100 / 1024;
    DM->PH = 100;
    auto f = m.Abre();
    DM->PW = pw;
    DM->PH = ph;
    EXPECT_EQ(f->size(), QSize(1024, 704));
    const QRect janela = f->rect();
    for (QWidget* w :
         {static_cast<QWidget*>(f->ui.PanelTopo), static_cast<QWidget*>(f->ui.EdtDataIni),
          static_cast<QWidget*>(f->ui.txt_busca), static_cast<QWidget*>(f->ui.DBGrid1)}) {
        const QRect r(w->mapTo(f.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(janela.contains(r)) << w->objectName().toStdString();
    }
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-1366x768"));
}
