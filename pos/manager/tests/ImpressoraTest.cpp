// Receipt printer window with a private CUPS scheduler of two queues.
#include "CupsPrivado.h"
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UDM.h"
#include "UImpressora.h"
#include "UJanelasCaixa.h"
#include "UVendaAtual.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace teste;

// A name with two backslashes in a row anywhere is dropped, so both \\SERVIDOR\Epson and Sala\\2
// go; a single backslash is not enough, and Termica\1 stays. The order of the rest is kept.
TEST(Impressora, FilasCompartilhadasFicamForaDaLista) {
    EXPECT_EQ(
        ImpressorasOferecidas({QStringLiteral("Bematech"), QStringLiteral("\\\\SERVIDOR\\Epson"),
                               QStringLiteral("Sala\\\\2"), QStringLiteral("Termica\\1")}),
        (QStringList{QStringLiteral("Bematech"), QStringLiteral("Termica\\1")}));
}

// The window is opened twice: the first time a printer is typed in and saved, the second time it
// is only read and dismissed.
TEST(Impressora, ListaGravaEMostraOEstadoDoPrograma) {
    MundoVenda m;
    RegistraJanelasCaixa();
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    QString erro;
    ASSERT_TRUE(cups.criaFila(QStringLiteral("Caixa_Termica"), &erro)) << erro.toStdString();
    ASSERT_TRUE(cups.criaFila(QStringLiteral("Escritorio_Laser"), &erro)) << erro.toStdString();
    ASSERT_TRUE(cups.defineFilaPadrao(QStringLiteral("Escritorio_Laser"), &erro))
        << erro.toStdString();
    // These globals are what the first opening must show. "Antiga" is neither of the two queues,
    // so the box has to show a name that its list lacks; model 7 reads as ppCustomPos.
    ImpressoraNFCe = QStringLiteral("Antiga");
    ModeloImpressora = 7;
    PapelTamanho = QString(); // empty shows as 48mm

    struct Visto {
        QStringList lista;
        QString padrao, texto, modelo, tamanho;
    };
    // Copies the texts out while the dialog is open, so the checks can run after it has closed.
    // The listed items and the current text are read apart because they may differ.
    const auto le = [](QDialog& janela) {
        Visto v;
        auto* cb = janela.findChild<QComboBox*>(QStringLiteral("cmb_print"));
        for (int i = 0; i < cb->count(); ++i)
            v.lista << cb->itemText(i);
        v.texto = cb->currentText();
        v.padrao = janela.findChild<QLineEdit*>(QStringLiteral("txt_print_win"))->text();
        v.modelo = janela.findChild<QComboBox*>(QStringLiteral("cmb_Modelo"))->currentText();
        v.tamanho = janela.findChild<QComboBox*>(QStringLiteral("cmb_Tamanho"))->currentText();
        return v;
    };
    Visto antes, depois;
    QString sucesso;
    {
        // The steps are scripted before AbreJanela opens the window: first the dialog, then the
        // success message, whose text ends up in sucesso.
        RoteiroCaixa roteiro;
        roteiro
            .espera(
                QStringLiteral("Configurar impressora NFC-e"),
                [&](QDialog& janela) {
                    antes = le(janela);
                    Retrato(janela, QStringLiteral("impressora"));
                    auto* cb = janela.findChild<QComboBox*>(QStringLiteral("cmb_print"));
                    // Emptied first, or the keys would be typed into the "Antiga" already there.
                    cb->setEditText(QString());
                    QTest::keyClicks(cb->lineEdit(), "\\\\SERVIDOR\\Epson");
                    // No model selected: -1 must reach both the table and ModeloImpressora.
                    janela.findChild<QComboBox*>(QStringLiteral("cmb_Modelo"))->setCurrentIndex(-1);
                    janela.findChild<QPushButton*>(QStringLiteral("cmd_ok"))->click();
                })
            .mensagem(QStringLiteral("VELK NFCe"), sucesso);
        AbreJanela(QStringLiteral("TfrmImpressora"));
    }
    EXPECT_EQ(antes.lista,
              (QStringList{QStringLiteral("Caixa_Termica"), QStringLiteral("Escritorio_Laser")}));
    EXPECT_EQ(antes.padrao, QStringLiteral("Escritorio_Laser"));
    EXPECT_EQ(antes.texto, QStringLiteral("Antiga"));
    EXPECT_EQ(antes.modelo, QStringLiteral("ppCustomPos"));
    EXPECT_EQ(antes.tamanho, QStringLiteral("48mm"));
    EXPECT_EQ(sucesso, QStringLiteral("Impressora padrão NFC-e definida com sucesso!"));
    // One string checks three columns, and a NULL in any of them would make the whole of it NULL.
    // The size began empty and is stored as the 48mm that was shown.
    EXPECT_EQ(m.valor(QStringLiteral("SELECT TRIM(NFCE_IMPRESSORA) || '|' || NFCE_IMP_MODELO || "
                                     "'|' || TRIM(NFCE_PAPEL_TAMANHO) FROM CAIXA WHERE COD_CAI = 1 "
                                     "AND COD_EMP = 1"))
                  .toString(),
              QStringLiteral("\\\\SERVIDOR\\Epson|-1|48mm"));
    EXPECT_EQ(ImpressoraNFCe, QStringLiteral("\\\\SERVIDOR\\Epson"));
    EXPECT_EQ(ModeloImpressora, -1);
    EXPECT_EQ(PapelTamanho, QStringLiteral("48mm"));

    // Changed behind the window's back: reopened, it shows the program's state.
    m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'Outra', NFCE_IMP_MODELO = 2, "
                         "NFCE_PAPEL_TAMANHO = '80mm';"));
    // The model tells the two sources apart: 1 here gives ppEscPosEpson, while the row holds 2.
    // ImpressoraNFCe is left alone, so the typed name must appear and not "Outra". The size is
    // 80mm in both.
    PapelTamanho = QStringLiteral("80mm");
    ModeloImpressora = 1;
    {
        RoteiroCaixa roteiro;
        roteiro.espera(QStringLiteral("Configurar impressora NFC-e"), [&](QDialog& janela) {
            depois = le(janela);
            // Closed without cmd_ok, so no success message is scripted this time.
            janela.reject();
        });
        AbreJanela(QStringLiteral("TfrmImpressora"));
    }
    EXPECT_EQ(depois.texto, QStringLiteral("\\\\SERVIDOR\\Epson"));
    EXPECT_EQ(depois.modelo, QStringLiteral("ppEscPosEpson"));
    EXPECT_EQ(depois.tamanho, QStringLiteral("80mm"));
}
