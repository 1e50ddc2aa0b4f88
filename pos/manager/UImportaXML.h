#pragma once
// "Importa XML": rebuilds the terminal's sales from a folder of NFC-e XML
// files (after a lost or damaged database), then repairs sales sharing a key
// or a number. Opened modally from the manager's support box.
#include "ui_UImportaXML.h"

#include <QDialog>
#include <QString>

class TfrmImportaXML : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportaXML(QWidget* parent = nullptr);

    Ui::TfrmImportaXML ui;

    void FormShow();
    // The folder button: the folder dialog, then the chosen folder is applied.
    void sDirectoryEdit1ButtonClick();
    void sDirectoryEdit1AfterDialog();
    void sDirectoryEdit1Change();
    void Button1Click();
    void ImportarNFCe(const QString& arquivo);
    void Button2Click();

    // Folder the dialog starts in.
    QString PastaInicial;
    // Files found by the listing and files still to import.
    int ContXML = 0;
    int ContImportar = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FRetaguarda = false;
    bool FMostrado = false;
};

// Registers the window with the window registry (program start).
void RegistraJanelaImportaXML();
