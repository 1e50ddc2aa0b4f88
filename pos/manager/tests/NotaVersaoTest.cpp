// Release notes: the structure of the compiled history and the window.
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UJanelasCaixa.h"
#include "UNotaVersao.h"
#include "UPadraoNFCe.h"
#include "UVendaAtual.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVersionNumber>
#include <gtest/gtest.h>

// Reads the history as blocks, each a heading, an empty line and its items. A heading closes the
// block before it, so a block's items are judged only once all of them are known.
TEST(NotaVersao, EstruturaDoHistorico) {
    const QStringList h = HistoricoVersoes();
    ASSERT_GE(h.size(), 2);
    EXPECT_EQ(h[0], QString());
    EXPECT_TRUE(h[1].startsWith(QStringLiteral("Versão 1.2.7.1 - "))) << h[1].toStdString();
    const QRegularExpression cabecalho(
        QStringLiteral("^Versão (\\d+\\.\\d+\\.\\d+\\.\\d+)( - (\\d\\d/\\d\\d/\\d{4}))?$"));
    QVersionNumber anterior;
    QStringList itens; // of the current block
    int blocos = 0;
    // With three items the endings must be `;`, `;` and `.`. The first heading has no block to
    // close. A failed ASSERT here leaves only the lambda, not the test.
    const auto fechaBloco = [&] {
        if (blocos == 0)
            return;
        ASSERT_FALSE(itens.isEmpty());
        for (int i = 0; i < itens.size(); ++i)
            EXPECT_TRUE(itens[i].endsWith(i + 1 == itens.size() ? u'.' : u';'))
                << itens[i].toStdString();
        itens.clear();
    };
    bool semData = false;
    for (int i = 1; i < h.size(); ++i) {
        const QString& l = h[i];
        if (l.isEmpty())
            continue;
        const QRegularExpressionMatch c = cabecalho.match(l);
        if (c.hasMatch()) {
            fechaBloco();
            ++blocos;
            const QVersionNumber v = QVersionNumber::fromString(c.captured(1));
            // Versions must strictly fall from one heading to the next, so a repeated version
            // fails too.
            if (!anterior.isNull())
                EXPECT_LT(v, anterior) << l.toStdString();
            anterior = v;
            // The oldest headings carry no date; once one lacks it, all older do.
            if (c.captured(3).isEmpty())
                semData = true;
            else
                EXPECT_FALSE(semData) << l.toStdString();
            if (!c.captured(3).isEmpty())
                EXPECT_TRUE(
                    QDate::fromString(c.captured(3), QStringLiteral("dd/MM/yyyy")).isValid());
            // `value` gives an empty string past the end, so a heading on the last line passes
            // here; its lack of items is caught when the block is closed.
            ASSERT_TRUE(h.value(i + 1).isEmpty()) << "linha vazia após " << l.toStdString();
            continue;
        }
        ASSERT_TRUE(l.startsWith(QStringLiteral("* "))) << l.toStdString();
        EXPECT_LE(l.size(), 170);
        itens << l;
    }
    // No heading follows the last block, so it is closed here; `anterior` then holds the oldest
    // version.
    fechaBloco();
    EXPECT_EQ(anterior, QVersionNumber({1, 0, 0, 0}));
    EXPECT_EQ(h.last(), QString()); // one empty line after the last block
}

TEST(NotaVersao, C000AbreEEscFecha) {
    teste::MundoVenda m;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    RegistraJanelasCaixa();
    TFrmPadraoNFCe menu;
    auto* c000 = menu.findChild<QToolButton*>(QStringLiteral("C000"));
    ASSERT_TRUE(c000->isEnabled());
    QString primeira, segunda;
    bool fechou = false;
    teste::RoteiroCaixa roteiro;
    // The answer is queued before the click because the window is handled while `click()` is still
    // running. The handler fills the locals captured by reference, and they are checked after it
    // returns.
    roteiro.espera(QStringLiteral("Nota da versão"), [&](QDialog& janela) {
        auto* memo = janela.findChild<QPlainTextEdit*>(QStringLiteral("MemoItens"));
        const QStringList linhas = memo->toPlainText().split(u'\n');
        primeira = linhas.value(0);
        segunda = linhas.value(1);
        EXPECT_TRUE(memo->isReadOnly());
        teste::Retrato(janela, QStringLiteral("nota_versao"));
        QTest::keyClick(&janela, Qt::Key_Escape);
        // Read right after Escape, while the dialog object still exists. If the window never
        // opens, `fechou` stays false and the last check fails.
        fechou = !janela.isVisible();
    });
    c000->click();
    EXPECT_EQ(primeira, QString());
    EXPECT_TRUE(segunda.startsWith(QStringLiteral("Versão 1.2.7.1 - ")));
    EXPECT_TRUE(fechou);
}
