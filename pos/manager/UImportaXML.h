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
    // Lists the folder the field names (Enter, leaving the field, the
    // folder button); never a disk's root.
    void sDirectoryEdit1Change();
    // Empties the list and its count (the field was typed into).
    void EsqueceLista();
    void Button1Click();
    // One receipt's file; `cancelada`: its cancellation was found beside it.
    void ImportarNFCe(const QString& arquivo, bool cancelada = false);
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
    QString FPastaListada; // the field's text when it was last listed
};

// Registers the window with the window registry (program start).
void RegistraJanelaImportaXML();
