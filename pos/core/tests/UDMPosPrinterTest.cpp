/*
 * Checks the settings both printer components have right after a TDM is constructed, without
 * DataModuleCreate, then sends a drawer command to a file and compares the bytes.
 */
#include "UDM.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DMPosPrinter, ValoresDoFormularioEGaveta) {
    TDM dm;
    for (TFisPosPrinter* pp : {dm.PosPrinter.get(), dm.PosPrinterGaveta.get()}) {
        // A null pointer ends the test here, before the lines below dereference it.
        ASSERT_TRUE(pp);
        EXPECT_FALSE(pp->ConfigBarras.MostrarCodigo);
        EXPECT_EQ(pp->ConfigBarras.LarguraLinha, 0);
        EXPECT_EQ(pp->ConfigBarras.Altura, 0);
        EXPECT_EQ(pp->ConfigBarras.Margem, 0);
        EXPECT_EQ(pp->ConfigQRCode.Tipo(), 2);
        EXPECT_EQ(pp->ConfigQRCode.LarguraModulo(), 4);
        EXPECT_EQ(pp->ConfigQRCode.ErrorLevel(), 0);
        EXPECT_EQ(pp->LinhasEntreCupons, 0);
        EXPECT_EQ(pp->Modelo(), ppTexto);
        EXPECT_FALSE(pp->Ativo());
        EXPECT_FALSE(pp->OnGravarLog);
        EXPECT_FALSE(pp->OnEnviarStringDevice);
    }
    EXPECT_EQ(dm.PosPrinterGaveta->objectName(), "PosPrinterGaveta");
    EXPECT_EQ(dm.PosPrinterGaveta->Device()->objectName(), "FisDevice");
    EXPECT_EQ(dm.PosPrinterGaveta->Device()->TimeOut, 300);

    // The drawer, as the sale road drives it, into a file.
    QTemporaryDir dir;
    TFisPosPrinter& g = *dm.PosPrinterGaveta;
    // Port and model are changed while the printer is inactive; Ativar comes only after both are
    // set.
    g.Desativar();
    g.SetPorta(dir.path() + "/gaveta.prn");
    g.SetModelo(TFisPosPrinterModelo(1));
    g.Ativar();
    g.Imprimir(QStringLiteral("</abre_gaveta>"), false, true, true, 1);
    g.Desativar();
    QFile f(dir.path() + "/gaveta.prn");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // This is the whole output, ten bytes, so a line feed or cut added around the drawer tag fails
    // the test.
    EXPECT_EQ(f.readAll().toHex(' ').toUpper().toStdString(), "1B 32 1B 74 02 1B 70 00 32 C8");
}
