# Road "dia" of caixa.sh (sourced once MARIA's cash session is open on the
# sale screen of a 1280x1024 screen): a manager's whole day, each part after a
# fresh start of the program, so that its start-up runs every time.
#
#   1. a sale: product searched by part of its name (F3), client searched
#      (F2), a price check (Ctrl+O, closed with Esc); paid in cash;
#   2. the back office's quote (DAV) 1001 imported (Ctrl+D) and sold with its
#      discounts: 59,17 in the sale and in the authorised XML; marked again
#      with the converted DAVs shown, it is refused naming its NFC-e;
#   3. a withdrawal (Ctrl+S) of 10,50: the cash summary it shows equals the
#      one computed from the database, before and after;
#   4. the manager (F8) at 1280x1024 with its action buttons inside the
#      window; the first sale cancelled there, the authority having been
#      stopped and started again since it authorised it: "Cancelada", the
#      back office's stock of its product as before the sale, once, and the
#      cash summary without the sale's money; its reprint with its
#      authorisation protocol; the two numbers after the last receipt voided
#      at once, and the month's accountant's package (no mail server: made,
#      and said so) carrying that voiding's proof and no "sem gerar" text;
#   5. the backup from the main menu, with every receipt of the day in XML.zip,
#      the cancelled one still holding its authorisation (status 100 and its
#      protocol) beside its cancellation event;
#   6. Brindor: the day's authorised folder copied without the quote's
#      receipt and with another company's copy of a receipt (the shop's key,
#      another total) read first, the day typed as the period, compared with
#      the day's sales: "COM DIFERENÇA", the receipt named and its value the
#      difference, the foreign file named as such;
#   7. Brindor again on the whole day's folder, its cancellation event beside
#      the cancelled receipt and a first try of the basket's number (another
#      key, no protocol) left in it: "SEM DIFERENÇA", the first try named;
#   8. the day's receipts deleted from the terminal's database and rebuilt
#      from the program's NFCe folder through the manager's support window
#      "Importar XML": each receipt back with its total, the cancelled one
#      cancelled, the day's total unchanged.
#
# Between them: after the quote, the demo's basic-goods basket (a kit) sold
# and paid exactly, a sale with change, and the basket's receipt reprinted
# from the manager with no change line; a box of twelve scanned twice after
# its product's refresh and a scale's price label, each charged right, and
# the label of a cheese dearer than R$ 150 a kilo charged its price; after
# the cancellation, the per-user movement report with the drawer's cash.

DIA_FALHAS=() # failures said at the end of the road
TITULO_GERENCIADOR="Gerenciamento de NFC-e"

# ---- Helpers of this road --------------------------------------------------------

# texto_do_campo ID [ESPERADO]: the text of the field that has the keyboard
# focus of the window (selected and copied as the cashier would copy it).
texto_do_campo() { copia "$1" "${2:-}" ctrl+a ctrl+c; }

# reinicia: from the idle sale screen to the main menu, the program ended
# there and started again from the installed folder up to the sale screen.
reinicia() {
  tecla "$TELA" F1
  espera_sumir "$TELA"
  espera_menu_principal
  reinicia_do_menu
}

# reinicia_do_menu: the same from the main menu.
reinicia_do_menu() {
  E2E_VIVO=
  kill -TERM -- "-$PDV" 2>/dev/null || true
  e2e_espera_fim "$PDV" "$E2E_ESPERA" || falha "o programa não terminou em ${E2E_ESPERA}s"
  espera_ate "$E2E_ESPERA" "todos os programas da pasta encerrados" eval '[ -z "$(e2e_processos_do_programa)" ]'
  echo "    [$(e2e_hora)] programa encerrado"
  inicia_grupo "$E2E_PROGRAMA/VELK_NFCe"
  PDV=$E2E_ULTIMO_PID
  E2E_VIVO="$E2E_PROGRAMA/VELK_NFCe"
  entra
  foto "reiniciado"
}

# fecha_venda_em_dinheiro VALOR: F11, the amount in cash, F5, the change
# window closed; the sale is authorised.
fecha_venda_em_dinheiro() {
  local venda=$1 valor=$2
  tecla "$TELA" F11
  espera_janela "Fechamento da Venda"
  FECHA=$E2E_JANELA
  if [ -n "$valor" ]; then
    digita "$FECHA" "$valor"
    tecla "$FECHA" Return
  fi
  foto "fechamento-$venda"
  tecla "$FECHA" F5
  espera_janela "Troco"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Autorizada"
}

# The receipt file of a key, under the program folder's NFCe.
xml_da_chave() {
  DIA_CHAVE=$1
  espera_ate "$E2E_ESPERA" "arquivo $1-nfe.xml" \
    eval '[ -n "$(find "$E2E_PROGRAMA/NFCe" -name "$DIA_CHAVE-nfe.xml" -print -quit 2>/dev/null)" ]'
  find "$E2E_PROGRAMA/NFCe" -name "$DIA_CHAVE-nfe.xml" -print -quit
}

# The cash in the drawer as the withdrawal window and the per-user report
# compute it, from the database: the cash payments of the sales that stand
# (cancelled ones brought no money), less their change, plus additions, less
# withdrawals.
resumo_caixa_banco() {
  local pagamentos="F.TIPO = 'DN'" caixa filtro
  caixa=$(sql "$FRENTE" "SELECT MAX(COD_CAI) FROM ABRE_FECHA_CAIXA WHERE COD_USU = 2")
  filtro="V.COD_USU = 2 AND V.COD_CAI = $caixa AND V.CANCELADA_VEN = 0 AND CAST(V.DATA_HORA_VEN AS DATE) = CURRENT_DATE"
  sql "$FRENTE" "SELECT CAST(
      COALESCE((SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA
                JOIN FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA WHERE $filtro AND $pagamentos), 0)
    - COALESCE((SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA
                JOIN FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA WHERE $filtro AND F.TIPO = 'TR'), 0)
    + COALESCE((SELECT SUM(VALOR) FROM SUPRIMENTOS_ECF WHERE COD_USU = 2 AND COD_CAI = $caixa
                AND CAST(DATA_HORA AS DATE) = CURRENT_DATE), 0)
    - COALESCE((SELECT SUM(VALOR) FROM SANGRIAS_ECF WHERE COD_USU = 2 AND COD_CAI = $caixa
                AND CAST(DATA_HORA AS DATE) = CURRENT_DATE), 0) AS NUMERIC(18,2)) FROM RDB\$DATABASE"
}

# Brazilian money text of a database amount ("1234.5" -> "1.234,50").
em_reais() {
  awk -v v="$1" 'BEGIN {
    neg = v < 0; if (neg) v = -v
    s = sprintf("%.2f", v); split(s, p, ".")
    i = p[1]; r = ""
    while (length(i) > 3) { r = "." substr(i, length(i) - 2) r; i = substr(i, 1, length(i) - 3) }
    printf "%s%s%s,%s\n", (neg ? "-" : ""), i, r, p[2] }'
}

# ---- Receipts and reports that tell the truth ---------------------------------------

# The PDFs the demo printer has written so far.
pdfs_impressos() { ls "$VELK_ROOT"/impressora/*.pdf 2>/dev/null | wc -l; }

# venda_encerrada VENDA: the sale is authorised (the change window, which
# comes only when there is change, closed).
venda_encerrada() {
  local t
  t=$(e2e_ids_com_nome "Troco" | head -n 1)
  if [ -n "$t" ]; then
    tecla "$t" Return
    espera_sumir "$t"
  fi
  [ "$(coluna_venda "$1" NFCE_STATUS)" = "Autorizada" ]
}

# reimprime_no_gerenciador NUMERO NOME: in the open manager ($GER), the
# receipt of that number printed again through the preview's Print; the
# printed text (blanks squeezed) in $REIMPRESSO and $E2E_SAIDA/NOME.txt.
# False when "Imprimir NFC-e" is drawn outside the window.
reimprime_no_gerenciador() {
  local numero=$1 nome=$2 g bx by antes pdfs pdf
  REIMPRESSO=
  tecla "$GER" ctrl+a
  digita "$GER" "$numero"
  tecla "$GER" Return Tab Home
  g=($(geometria "$GER"))
  # "Imprimir NFC-e" at 735 x 669 of the designed layout (1024 x 704).
  bx=$((735 * g[2] / 1024))
  by=$((669 * g[3] / 704))
  [ "$by" -lt "${g[3]}" ] || return 1
  pdfs=$(pdfs_impressos)
  clica "$GER" "$bx" "$by"
  espera_janela "Visualização"
  foto "$nome"
  antes=$(janelas_agora)
  # The preview's "Print" (the last button of its toolbar, at 671,19 of the
  # window in the road's style; it has no key and takes no focus: a
  # click), then the print dialog's Enter.
  clica "$E2E_JANELA" 671 19
  espera_janela_nova "$E2E_ESPERA" $antes
  echo "    janela: $(nome_janela "$E2E_JANELA")"
  tecla "$E2E_JANELA" Return
  espera_ate "$E2E_ESPERA" "a reimpressão chega à impressora" eval '[ "$(pdfs_impressos)" -gt "$pdfs" ]'
  pdf=$(ls -t "$VELK_ROOT"/impressora/*.pdf | head -n 1)
  espera_pdf "$pdf"
  cp "$pdf" "$E2E_SAIDA/$nome.pdf"
  REIMPRESSO=$(pdftotext -layout "$pdf" - | tr -s ' \n' '  ')
  printf '%s\n' "$REIMPRESSO" >"$E2E_SAIDA/$nome.txt"
  for w in $(e2e_ids_com_nome "Visualização"); do
    tecla "$w" Escape
  done
}

# passos_do_mes MM/AAAA: in the manager's month box, focused on its month,
# the arrow presses that take it from the month before this one to MM/AAAA.
passos_do_mes() {
  local alvo=$1 m a pm pa n
  m=$((10#${alvo%/*}))
  a=${alvo#*/}
  pm=$((m - 1))
  pa=$a
  if [ "$pm" -eq 0 ]; then
    pm=12
    pa=$((a - 1))
  fi
  tecla "$GER" Tab
  for ((n = pa; n < a; n++)); do tecla "$GER" Up; done
  tecla "$GER" shift+Tab
  for ((n = pm; n < m; n++)); do tecla "$GER" Up; done
  for ((n = pm; n > m; n--)); do tecla "$GER" Down; done
}

# dia_inutilizacao_e_contador: in the open manager ($GER). The two numbers
# after the last receipt voided at once ("Inutilizar Seq."), then the month's
# accountant's package ("Enviar XML(s) Contador"). The demo has no mail
# server: the package is made and the manager says so. The package carries the
# voiding's proof from where the voiding wrote it, and no "sem gerar" text for
# those numbers.
dia_inutilizacao_e_contador() {
  local ini fim valor w antes prova zip conteudo mes px py
  ini=$(($(sql "$FRENTE" "SELECT MAX(NFCE_NUM) FROM VENDAS WHERE NFCE_SERIE = 1") + 1))
  fim=$((ini + 1))
  passo "gerenciador: inutilização de $ini a $fim"
  read -r px py <<<"$(ponto_gerenciador 357 669)"
  if [ "$py" -ge "$(geometria "$GER" | cut -d' ' -f4)" ]; then
    DIA_FALHAS+=("sem inutilização: \"Inutilizar Seq.\" fora da janela")
    return 0
  fi
  # "Inutilizar Seq." has no key of its own: a click.
  clica "$GER" "$px" "$py"
  # Start and end (each offered with the chosen receipt's number), then the
  # justification offered.
  for valor in "$ini" "$fim" ""; do
    espera_janela "WebServices Inutilização"
    w=$E2E_JANELA
    if [ -n "$valor" ]; then
      tecla "$w" ctrl+a
      digita "$w" "$valor"
    fi
    foto "inutilizacao-${valor:-justificativa}"
    antes=$(janelas_agora)
    tecla "$w" Return
    espera_sumir "$w"
  done
  # The authority's answer.
  # shellcheck disable=SC2086
  espera_janela_nova "$E2E_ESPERA" $antes
  echo "    resposta: $(nome_janela "$E2E_JANELA")"
  foto "inutilizacao-resposta"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  confere "números $ini a $fim inutilizados" "2" \
    "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE NFCE_SERIE = 1 AND NFCE_NUM BETWEEN $ini AND $fim AND NFCE_STATUS = 'Inutilizada'")"
  prova=$(find "$E2E_PROGRAMA" -name "*001$(printf '%09d%09d' "$ini" "$fim")-procInutNFe.xml" | head -n 1)
  [ -n "$prova" ] || falha "a inutilização de $ini a $fim não gravou o procInutNFe.xml"
  echo "    prova: ${prova#"$E2E_PROGRAMA"/}"

  passo "gerenciador: pacote do contador do mês com a prova da inutilização"
  # The month box opens on the month before. Its month clicked, then stepped
  # with the arrow keys (Tab selects the year, Shift+Tab the month again)
  # rather than typed: typing over a section moves on as soon as one digit
  # makes a valid month. Its text is then read back.
  mes=$(date +%m/%Y)
  read -r px py <<<"$(ponto_gerenciador 835 287)"
  clica "$GER" "$px" "$py"
  passos_do_mes "$mes"
  confere "mês do pacote do contador" "$mes" "$(texto_do_campo "$GER" "$mes")"
  foto "contador-mes"
  antes=$(janelas_agora)
  read -r px py <<<"$(ponto_gerenciador 909 367)"
  clica "$GER" "$px" "$py"
  # shellcheck disable=SC2086
  espera_janela_nova "$E2E_ESPERA" $antes
  w=$E2E_JANELA
  foto "contador-sem-servidor-de-email"
  case "$(nome_janela "$w")" in
  "$TITULO_GERENCIADOR "?*) echo "    mensagem: $(nome_janela "$w")" ;;
  *) falha "o pacote do contador abriu \"$(nome_janela "$w")\"" ;;
  esac
  tecla "$w" Return
  espera_sumir "$w"
  # The same caption says that no mail server is set up for a single
  # receipt's mail too: the package made proves which button was pressed.
  zip=$(find "$E2E_PROGRAMA/XMLs" -name "XML_*-01-$(date +%m-%Y)_*.zip" | head -n 1)
  [ -n "$zip" ] || falha "sem pacote do contador em XMLs (tela contador-sem-servidor-de-email)"
  cp "$zip" "$E2E_SAIDA/pacote-contador.zip"
  conteudo=$(unzip -l "$zip")
  printf '%s\n' "$conteudo" >"$E2E_SAIDA/pacote-contador.txt"
  confere_contem "pacote do contador" " INUTILIZADAS/$(basename "$prova")" "$conteudo"
  # These are the day's only voided numbers: no text at all stands in for a
  # proof.
  case "$conteudo" in
  *procInutNFe.txt*)
    falha "o pacote do contador diz \"sem gerar XML\" para uma inutilização (pacote-contador.txt)"
    ;;
  esac
  echo "    ok: pacote com a prova da inutilização, sem \"sem gerar\""
}

# dia_cesta_e_reimpressao: on the idle sale screen. The basket (a kit whose
# components are in stock) sold and paid exactly, then a sale with change;
# the basket's receipt reprinted from the manager carries no change line
# (the change of the sale issued last is not its own).
dia_cesta_e_reimpressao() {
  passo "a cesta básica (kit 7891000000366) vendida, paga exata (39,90)"
  vende_item "7891000000366" 1
  VENDA_CESTA=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
  confere "produto da venda da cesta" "36" \
    "$(sql "$FRENTE" "SELECT COD_PRO FROM ITENS_VENDA WHERE COD_VEN = $VENDA_CESTA")"
  tecla "$TELA" F11
  espera_janela "Fechamento da Venda"
  FECHA=$E2E_JANELA
  digita "$FECHA" "39,90"
  tecla "$FECHA" Return
  foto "fechamento-cesta"
  tecla "$FECHA" F5
  espera_ate "$E2E_ESPERA" "venda da cesta autorizada" venda_encerrada "$VENDA_CESTA"
  confere "troco da venda da cesta" "0" \
    "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO P JOIN FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA WHERE P.COD_VENDA = $VENDA_CESTA AND F.TIPO = 'TR' AND P.VALOR > 0")"
  espera_tela_venda
  NUMERO_CESTA=$(coluna_venda "$VENDA_CESTA" "NFCE_NUM")

  passo "venda com troco depois da cesta (2,99 pagos com 5,00)"
  vende_item "7891000000090" 1
  VENDA_TROCO=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
  fecha_venda_em_dinheiro "$VENDA_TROCO" "5"
  espera_tela_venda

  passo "gerenciador: a NFC-e $NUMERO_CESTA da cesta reimpressa, sem linha de troco"
  tecla "$TELA" F8
  espera_janela "$TITULO_GERENCIADOR"
  GER=$E2E_JANELA
  if ! reimprime_no_gerenciador "$NUMERO_CESTA" "reimpressao-cesta"; then
    DIA_FALHAS+=("a NFC-e da cesta não foi reimpressa: \"Imprimir NFC-e\" fora da janela")
  else
    # In homologation the first item's description is the authority's
    # notice: the receipt is known by its number and total.
    confere_contem "reimpressão da cesta" "NFC-e nº $NUMERO_CESTA " "$REIMPRESSO"
    confere_contem "reimpressão da cesta" "Valor total R\$ 39,90" "$REIMPRESSO"
    case "$REIMPRESSO" in
    *Troco*)
      # Said at the end: the rest of the day still runs.
      DIA_FALHAS+=("a reimpressão da NFC-e $NUMERO_CESTA, paga exata, tem linha de troco (reimpressao-cesta.txt)")
      echo "    FALHA (adiada): ${DIA_FALHAS[-1]}" >&2
      ;;
    *) echo "    ok: reimpressão sem linha de troco" ;;
    esac
  fi
  for w in $(e2e_ids_com_nome "Visualização"); do
    tecla "$w" Escape
  done
  tecla "$GER" Escape
  espera_sumir "$GER"
  espera_tela_venda
}

# The items of a sale: quantity x unit price and the line total in cents,
# in order.
itens_com_totais() {
  sql "$FRENTE" "SELECT CAST(LIST(T, ' ') AS VARCHAR(2000)) FROM (SELECT CAST(QUANT AS NUMERIC(18,4)) || 'x' ||
    CAST(VALOR AS NUMERIC(18,2)) || '=' || (CAST(TRUNC(QUANT * VALOR * 100 + 0.0009) AS
    NUMERIC(18,2)) / 100) AS T FROM ITENS_VENDA WHERE COD_VEN = $1 ORDER BY ORDEM)"
}

# dia_caixa_e_etiqueta: on the idle sale screen. The can's barcode refreshes
# product 24 from the back office (its barcodes copied again); its box of
# twelve scanned twice then sells 12 x 3,79 = 45,48 each time; a price label
# of the demo's scale (product 16 at 42,90, R$ 10,00) is charged 10,00, in
# the sale and in the authorised XML.
dia_caixa_e_etiqueta() {
  passo "a lata 7891000000243 atualizada do VELK, depois a caixa 7891000000380 duas vezes"
  vende_item "7891000000243" 1
  VENDA_CAIXA=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
  confere "códigos de barras do produto 24 após a atualização" "7891000000243" \
    "$(sql "$FRENTE" "SELECT CAST(LIST(TRIM(COD_BARRA)) AS VARCHAR(2000)) FROM PRODUTO_COD_BARRAS WHERE COD_PRO = 24")"
  vende_item "7891000000380" 2
  vende_item "7891000000380" 3
  foto "caixa-de-doze"
  confere "itens da lata e das caixas" "1.0000x3.79=3.79 12.0000x3.79=45.48 12.0000x3.79=45.48" \
    "$(itens_com_totais "$VENDA_CAIXA")"

  passo "etiqueta de preço da balança 2001600010003 (queijo, R\$ 10,00)"
  vende_item "2001600010003" 4
  foto "etiqueta-de-preco"
  confere "item da etiqueta" "0.2332x42.90=10.00" \
    "$(sql "$FRENTE" "SELECT CAST(QUANT AS NUMERIC(18,4)) || 'x' || CAST(VALOR AS NUMERIC(18,2)) || '=' ||
      (CAST(TRUNC(QUANT * VALOR * 100 + 0.0009) AS NUMERIC(18,2)) / 100) FROM ITENS_VENDA
      WHERE COD_VEN = $VENDA_CAIXA AND ORDEM = 4")"
  fecha_venda_em_dinheiro "$VENDA_CAIXA" "110"
  confere "total da venda da caixa e da etiqueta" "104.75" \
    "$(coluna_venda "$VENDA_CAIXA" "CAST(TOTAL_VEN AS NUMERIC(18,2))")"
  local xml
  xml=$(xml_da_chave "$(coluna_venda "$VENDA_CAIXA" "TRIM(CHAVE_NFCE)")")
  cp "$xml" "$E2E_SAIDA/caixa-e-etiqueta-nfe.xml"
  confere "vProd dos itens no XML autorizado" "3.79 45.48 45.48 10.00" \
    "$(for n in 1 2 3 4; do xmllint --xpath "string(//*[local-name()='det'][@nItem='$n']/*[local-name()='prod']/*[local-name()='vProd'])" "$xml"; echo; done | tr -s '\n' ' ' | sed 's/ $//')"
  espera_tela_venda
}

# dia_etiqueta_cara: on the idle sale screen. The cheese (product 16) priced
# R\$ 189,90 a kilo in both databases, as a dear cheese is: its scale label
# of R\$ 10,01, which no quantity of four decimals makes (0,0527 kg is 10,00
# and 0,0528 kg 10,02), is charged 10,01; the receipt is authorised with the
# item's vProd less its vDesc and the vNF 10,01. The price is put back.
dia_etiqueta_cara() {
  passo "queijo a R\$ 189,90 o quilo: etiqueta de preço 2001600010010 (R\$ 10,01)"
  sql "$FRENTE" "UPDATE PRODUTO SET VALOR_PRO = 189.90 WHERE COD_PRO = 16; COMMIT" >/dev/null
  sql "$VELK_FDB" "UPDATE PRODUTO SET PVENDA = 189.90 WHERE CODIGO = 16; COMMIT" >/dev/null
  vende_item "2001600010010" 1
  local venda xml item
  venda=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
  foto "etiqueta-cara"
  confere "item da etiqueta: quantidade x preço - desconto" "0.0528x189.90-0.01" \
    "$(sql "$FRENTE" "SELECT CAST(QUANT AS NUMERIC(18,4)) || 'x' || CAST(VALOR AS NUMERIC(18,2)) || '-' ||
      CAST(DESCONTO AS NUMERIC(18,2)) FROM ITENS_VENDA WHERE COD_VEN = $venda AND ORDEM = 1")"
  fecha_venda_em_dinheiro "$venda" "20"
  confere "total da venda da etiqueta" "10.01" "$(coluna_venda "$venda" "CAST(TOTAL_VEN AS NUMERIC(18,2))")"
  xml=$(xml_da_chave "$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")")
  cp "$xml" "$E2E_SAIDA/etiqueta-cara-nfe.xml"
  item="//*[local-name()='det'][@nItem='1']/*[local-name()='prod']"
  confere "vProd e vDesc do item no XML autorizado" "10.02 0.01" \
    "$(xmllint --xpath "string($item/*[local-name()='vProd'])" "$xml") $(xmllint --xpath "string($item/*[local-name()='vDesc'])" "$xml")"
  confere "vNF do XML autorizado da etiqueta" "10.01" \
    "$(xmllint --xpath 'string(//*[local-name()="ICMSTot"]/*[local-name()="vNF"])' "$xml")"
  sql "$FRENTE" "UPDATE PRODUTO SET VALOR_PRO = 42.90 WHERE COD_PRO = 16; COMMIT" >/dev/null
  sql "$VELK_FDB" "UPDATE PRODUTO SET PVENDA = 42.90 WHERE CODIGO = 16; COMMIT" >/dev/null
  espera_tela_venda
}

# dia_relatorio_usuario: on the idle sale screen, after a sale with change
# was cancelled. "Imprimir Movimento por Usuário" from the main menu: its
# "Total em Caixa" is the drawer's cash (the cancelled sale's change does not
# count, as its payments do not); then the program starts again up to the
# sale screen.
dia_relatorio_usuario() {
  passo "menu: Imprimir Movimento por Usuário após o cancelamento"
  tecla "$TELA" F1
  espera_sumir "$TELA"
  espera_menu_principal
  # Leituras (the first picture button) opens its menu; M picks the report.
  local antes
  antes=$(janelas_agora)
  tecla "$MENU" space
  # shellcheck disable=SC2086
  espera_popup_nova "$E2E_ESPERA" $antes
  xdotool key --delay 60 m
  espera_janela "Movimentação por período"
  local rel=$E2E_JANELA texto esperado
  foto "relatorio-usuario"
  tecla "$rel" Return
  espera_janela "Visualização"
  local previa=$E2E_JANELA
  foto "relatorio-usuario-visualizacao"
  texto=$(texto_do_campo "$previa")
  printf '%s\n' "$texto" >"$E2E_SAIDA/relatorio-usuario.txt"
  confere_contem "relatório por usuário" "Vend: 2 - MARIA" "$texto"
  esperado=$(em_reais "$(resumo_caixa_banco)")
  confere "Total em Caixa do relatório por usuário" "Total em Caixa: R\$ $esperado" \
    "$(printf '%s\n' "$texto" | grep '^Total em Caixa' | head -n 1)"
  tecla "$previa" Escape
  espera_sumir "$previa"
  tecla "$rel" Escape
  espera_sumir "$rel"
  espera_menu_principal
  reinicia_do_menu
}

# ---- 1. A sale with the searches --------------------------------------------------

PRODUTO=7 # MACARRAO ESPAGUETE 500G: none of the quote's products
ESTOQUE_ANTES=$(estoque_velk $PRODUTO)
echo "    estoque do produto $PRODUTO no VELK antes do dia: $ESTOQUE_ANTES"

passo "F3: busca de produto por parte do nome (MACARR), escolhido com Enter"
antes=$(janelas_agora)
tecla "$TELA" F3
espera_janela_nova "$E2E_ESPERA" $antes
BUSCA=$E2E_JANELA
echo "    janela: $(nome_janela "$BUSCA")"
digita "$BUSCA" "MACARR"
tecla "$BUSCA" Return
foto "busca-produto"
tecla "$BUSCA" Return
espera_sumir "$BUSCA"
espera_ate "$E2E_ESPERA" "produto escolhido na venda" venda_tem_itens 1
VENDA1=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
confere "produto da venda" "$PRODUTO" \
  "$(sql "$FRENTE" "SELECT COD_PRO FROM ITENS_VENDA WHERE COD_VEN = $VENDA1")"
foto "produto-na-venda"

passo "F2: busca de cliente por nome (ANA), escolhido"
tecla "$TELA" F2
espera_janela "Consulta de Clientes - VELK"
CLIENTES=$E2E_JANELA
digita "$CLIENTES" "ANA"
tecla "$CLIENTES" Return
foto "busca-cliente"
# Enter on the list moves to "Selecionar", which the space bar presses.
tecla "$CLIENTES" Return space
espera_sumir "$CLIENTES"
espera_sql "$FRENTE" "SELECT COD_CLI FROM VENDAS WHERE COD_VEN = $VENDA1" "2"
foto "cliente-na-venda"

passo "Ctrl+O: consulta de preço pelo código de barras, fechada com Esc"
tecla "$TELA" ctrl+o
espera_janela "Consulta por Código de Barras"
PRECO=$E2E_JANELA
digita "$PRECO" "7891000000236"
tecla "$PRECO" Return
foto "consulta-preco"
tecla "$PRECO" Escape
espera_sumir "$PRECO"
confere "itens da venda após a consulta de preço" "1" "$(itens_da_venda)"

passo "venda 1 paga em dinheiro (10,00) e autorizada"
fecha_venda_em_dinheiro "$VENDA1" "10"
CHAVE1=$(coluna_venda "$VENDA1" "TRIM(CHAVE_NFCE)")
NUMERO1=$(coluna_venda "$VENDA1" "NFCE_NUM")
confere "total da venda 1" "4.79" "$(coluna_venda "$VENDA1" "CAST(TOTAL_VEN AS NUMERIC(18,2))")"
ESTOQUE_VENDIDO=$(estoque_velk $PRODUTO)
echo "    estoque do produto $PRODUTO no VELK após a venda: $ESTOQUE_VENDIDO"
foto "venda1-encerrada"

# ---- 2. The quote of the back office ------------------------------------------------

passo "reinício do programa"
reinicia

passo "Ctrl+D: DAV 1001 do VELK importada"
tecla "$TELA" ctrl+d
espera_janela "Importando DAV (VELK -> NFC-e)"
DAV=$E2E_JANELA
# The list opens on the day's DAVs with the keyboard in it: typing the number
# finds its row, Left moves to its mark, the space bar marks it, Enter
# imports the marked DAV into a sale and closes it.
digita "$DAV" "1001"
tecla "$DAV" Left space
foto "dav-marcada"
antes=$(janelas_agora)
tecla "$DAV" Return
espera_janela "Fechamento da Venda"
FECHA=$E2E_JANELA
VENDA2=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
[ "$VENDA2" != "$VENDA1" ] || falha "a DAV não abriu uma venda"
confere "DAV da venda" "1001" "$(sql "$FRENTE" "SELECT FIRST 1 SEQUENCIA_DAV FROM ORCAMENTO ORDER BY CODIGO DESC")"
foto "fechamento-dav"

passo "DAV 1001 vendida com os seus descontos (pagamento da DAV, F5)"
tecla "$FECHA" F5
espera_ate "$E2E_ESPERA" "venda da DAV autorizada" venda_encerrada "$VENDA2"
espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA2" "Autorizada"
confere "total da venda da DAV" "59.17" "$(coluna_venda "$VENDA2" "CAST(TOTAL_VEN AS NUMERIC(18,2))")"
CHAVE2=$(coluna_venda "$VENDA2" "TRIM(CHAVE_NFCE)")
XML2=$(xml_da_chave "$CHAVE2")
cp "$XML2" "$E2E_SAIDA/"
confere "vNF do XML autorizado da DAV" "59.17" \
  "$(xmllint --xpath 'string(//*[local-name()="ICMSTot"]/*[local-name()="vNF"])' "$XML2")"
DAV_JANELA=$(e2e_ids_com_nome "Importando DAV (VELK -> NFC-e)" | head -n 1)
if [ -n "$DAV_JANELA" ]; then
  tecla "$DAV_JANELA" Escape
  espera_sumir "$DAV_JANELA"
fi
espera_tela_venda
foto "dav-vendida"

# ---- The same DAV once more: refused --------------------------------------------------
# With the DAVs already converted shown, DAV 1001 marked again is refused: the
# message names its NFC-e (the program's log says the same), no sale is opened
# and the authority is asked nothing.
passo "Ctrl+D: DAV 1001 de novo, com as convertidas à vista: recusada, nomeando a NFC-e"
NUMERO_DAV=$(coluna_venda "$VENDA2" "NFCE_NUM")
VENDAS_ANTES_DAV=$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS")
tecla "$TELA" ctrl+d
espera_janela "Importando DAV (VELK -> NFC-e)"
DAV=$E2E_JANELA
# "Exibir DAVs já convertidas em NFC-e" (at 220,70 of the fixed window) ticked
# by a click: the list is searched again with the keyboard back in it.
clica "$DAV" 240 82
digita "$DAV" "1001"
tecla "$DAV" Left space
foto "dav-de-novo-marcada"
antes=$(janelas_agora)
tecla "$DAV" Return
espera_janela_nova "$E2E_ESPERA" $antes
RECUSA_DAV=$E2E_JANELA
foto "dav-de-novo-recusada"
confere_contem "recusa da DAV 1001 no log" "DAV 1001 recusada: já convertida na NFC-e $NUMERO_DAV (venda $VENDA2)" \
  "$(cat "$E2E_PROGRAMA/VELK_NFCe.log" 2>/dev/null)"
tecla "$RECUSA_DAV" Return
espera_sumir "$RECUSA_DAV"
confere "vendas após a recusa da DAV" "$VENDAS_ANTES_DAV" "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS")"
confere "vendas da DAV 1001" "1" "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE NDAV = 1001")"
confere "DAV 1001 no VELK" "$NUMERO_DAV" \
  "$(sql "$VELK_FDB" "SELECT NFCE_NUM FROM MOV WHERE NUMERO = 1001")"
tecla "$DAV" Escape
espera_sumir "$DAV"
espera_tela_venda

dia_cesta_e_reimpressao
dia_caixa_e_etiqueta
dia_etiqueta_cara

# ---- 3. The withdrawal -----------------------------------------------------------------

passo "reinício do programa"
reinicia

passo "Ctrl+S: o resumo do caixa da janela de sangria = o do banco"
tecla "$TELA" ctrl+s
espera_janela "Lançar Sangria (-)"
SANGRIA=$E2E_JANELA
foto "sangria"
RESUMO_BANCO=$(em_reais "$(resumo_caixa_banco)")
# "Total em caixa" is the field after the amount.
tecla "$SANGRIA" Tab
confere "total em caixa antes da sangria" "$RESUMO_BANCO" "$(texto_do_campo "$SANGRIA" "$RESUMO_BANCO")"
TOTAL_ANTES=$(resumo_caixa_banco)

passo "sangria de 10,50 confirmada; o resumo depois"
tecla "$SANGRIA" shift+Tab
digita "$SANGRIA" "10,50"
# Enter moves to OK, Enter presses it.
tecla "$SANGRIA" Return Return
espera_janela "Atenção"
foto "sangria-confirma"
antes=$(janelas_agora)
tecla "$E2E_JANELA" alt+s
espera_janela "SANGRIA"
echo "    mensagem: SANGRIA"
tecla "$E2E_JANELA" Return
espera_sumir "$E2E_JANELA"
# "Deseja Imprimir recibo?": no.
espera_janela_nova "$E2E_ESPERA" $antes
foto "sangria-recibo"
tecla "$E2E_JANELA" alt+n
espera_sumir "$E2E_JANELA"
confere "sangrias do dia no banco" "10.50" \
  "$(sql "$FRENTE" "SELECT CAST(SUM(VALOR) AS NUMERIC(18,2)) FROM SANGRIAS_ECF WHERE CAST(DATA_HORA AS DATE) = CURRENT_DATE")"
TOTAL_DEPOIS=$(resumo_caixa_banco)
confere "resumo do banco após a sangria" \
  "$(awk -v a="$TOTAL_ANTES" 'BEGIN { printf "%.2f", a - 10.50 }')" "$TOTAL_DEPOIS"
foto "sangria-lancada"
tecla "$SANGRIA" Escape
espera_sumir "$SANGRIA"
# Opened again, the window shows the summary with the withdrawal.
tecla "$TELA" ctrl+s
espera_janela "Lançar Sangria (-)"
SANGRIA=$E2E_JANELA
tecla "$SANGRIA" Tab
confere "total em caixa após a sangria" "$(em_reais "$TOTAL_DEPOIS")" \
  "$(texto_do_campo "$SANGRIA" "$(em_reais "$TOTAL_DEPOIS")")"
foto "sangria-depois"

passo "sangria de um centavo além do dinheiro em caixa: recusada, nada gravado"
SANGRIAS_ANTES=$(sql "$FRENTE" "SELECT COUNT(*) || ' ' || COALESCE(SUM(VALOR), 0) FROM SANGRIAS_ECF")
tecla "$SANGRIA" shift+Tab
digita "$SANGRIA" "$(em_reais "$(awk -v a="$TOTAL_DEPOIS" 'BEGIN { printf "%.2f", a + 0.01 }')")"
tecla "$SANGRIA" Return Return
espera_janela "Atenção"
antes=$(e2e_ids_com_nome "VELK NFCe")
tecla "$E2E_JANELA" alt+s
espera_janela "VELK NFCe" "$E2E_ESPERA" $antes
RECUSA=$E2E_JANELA
foto "sangria-acima-do-caixa"
tecla "$RECUSA" Return
espera_sumir "$RECUSA"
confere "sangrias no banco após a recusa" "$SANGRIAS_ANTES" \
  "$(sql "$FRENTE" "SELECT COUNT(*) || ' ' || COALESCE(SUM(VALOR), 0) FROM SANGRIAS_ECF")"
tecla "$SANGRIA" Escape
espera_sumir "$SANGRIA"

# ---- 4. The manager: its size, and the cancellation --------------------------------------

passo "reinício do programa e da autoridade"
reinicia
# The authority stopped and started again between the sale and its
# cancellation: what it authorised must still be there for the event.
"$E2E_FONTES/scripts/demo-sefaz" stop >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1
"$E2E_FONTES/scripts/demo-sefaz" start >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1 ||
  falha "scripts/demo-sefaz: $(cat "$E2E_SAIDA/demo-sefaz.txt")"
# What sale 1 left in the drawer: its payments less its change.
CAIXA_VENDA1=$(sql "$FRENTE" "SELECT CAST(
    COALESCE((SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA
              WHERE P.COD_VENDA = $VENDA1 AND F.TIPO = 'DN'), 0)
  - COALESCE((SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA
              WHERE P.COD_VENDA = $VENDA1 AND F.TIPO = 'TR'), 0) AS NUMERIC(18,2)) FROM RDB\$DATABASE")
echo "    venda 1 deixou no caixa: $CAIXA_VENDA1"

passo "gerenciador (F8) em 1280x1024: a janela inteira na tela"
tecla "$TELA" F8
espera_janela "$TITULO_GERENCIADOR"
GER=$E2E_JANELA
TELA_X=$(xdotool getdisplaygeometry)
read -r gx gy gw gh <<<"$(geometria "$GER")"
read -r sw sh <<<"$TELA_X"
echo "    janela ${gw}x${gh} em ${gx},${gy}; tela ${sw}x${sh}"
[ "$gx" -ge 0 ] && [ "$gy" -ge 0 ] && [ $((gx + gw)) -le "$sw" ] && [ $((gy + gh)) -le "$sh" ] ||
  falha "o gerenciador (${gw}x${gh} em ${gx},${gy}) sai da tela ${sw}x${sh}"
import -display "$DISPLAY" -window root "$E2E_TELAS/e2e-dia-gerenciador.png"
echo "    tela: e2e-dia-gerenciador.png"

# ponto_gerenciador X Y: a point of the manager's designed layout (1024 x
# 704) in the window as drawn on this screen: the window and its controls
# grow by one factor, so the window's own size gives it.
ponto_gerenciador() {
  echo "$(($1 * gw / 1024)) $(($2 * gh / 704))"
}
# The action buttons' row (Consultar, Inutilizar, Cancelar, Validar e Enviar,
# Imprimir) ends at 796 x 686 of the layout: it must be inside the window.
read -r bx by <<<"$(ponto_gerenciador 796 686)"
if [ "$bx" -le "$gw" ] && [ "$by" -le "$gh" ]; then
  echo "    ok: botões de ação até ${bx},${by}, dentro da janela ${gw}x${gh}"
else
  # Said at the end: the rest of the day still runs.
  DIA_FALHAS+=("os botões de ação do gerenciador terminam em ${bx},${by}, fora da janela ${gw}x${gh} (tela e2e-dia-gerenciador.png)")
  echo "    FALHA (adiada): ${DIA_FALHAS[-1]}" >&2
fi

passo "gerenciador: a venda 1 (NFC-e $NUMERO1) cancelada"
PROTOCOLO1=$(coluna_venda "$VENDA1" "TRIM(NFCE_PROTOCOLO)")
# The search field has the focus when the window opens.
tecla "$GER" ctrl+a
digita "$GER" "$NUMERO1"
tecla "$GER" Return Tab
confere "NFC-e escolhida no gerenciador" "$NUMERO1" "$(copia "$GER" "$NUMERO1" Home ctrl+c)"
foto "gerenciador-escolhida"
read -r px py <<<"$(ponto_gerenciador 483 669)"
# "Cancelar NFC-e" has no key of its own: a click, possible only when the
# button is drawn inside the window; else the day goes on without it.
CANCELADA=
if [ "$py" -lt "$gh" ]; then
  antes=$(janelas_agora)
  clica "$GER" "$px" "$py"
  espera_janela "WebServices Cancelamento"
  foto "cancelamento-justificativa"
  # The justification offered is kept.
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  espera_janela_nova "$E2E_ESPERA" $antes
  RESPOSTA=$E2E_JANELA
  echo "    resposta: $(nome_janela "$RESPOSTA")"
  foto "cancelamento-resposta"
  tecla "$RESPOSTA" Return
  espera_sumir "$RESPOSTA"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA1" "Cancelada"
  confere "venda 1 cancelada" "1" "$(coluna_venda "$VENDA1" "CANCELADA_VEN")"
  confere "estoque do produto $PRODUTO no VELK após o cancelamento" "$ESTOQUE_ANTES" "$(estoque_velk $PRODUTO)"
  foto "cancelada"
  CANCELADA=1
else
  DIA_FALHAS+=("a venda 1 não foi cancelada: \"Cancelar NFC-e\" fora da janela")
fi
tecla "$GER" Escape
espera_sumir "$GER"
if [ -n "$CANCELADA" ]; then
  # Its reprint, from the manager opened again (the search field has the
  # focus), still proves the authorisation: that protocol, not the
  # cancellation's.
  passo "gerenciador: a NFC-e cancelada $NUMERO1 reimpressa com o protocolo de autorização"
  tecla "$TELA" F8
  espera_janela "$TITULO_GERENCIADOR"
  GER=$E2E_JANELA
  reimprime_no_gerenciador "$NUMERO1" "reimpressao-cancelada" &&
    confere_contem "reimpressão da NFC-e cancelada" "Protocolo de autorização: $PROTOCOLO1 " "$REIMPRESSO"
  dia_inutilizacao_e_contador
  tecla "$GER" Escape
  espera_sumir "$GER"
  dia_relatorio_usuario
fi

# ---- 5. The backup -------------------------------------------------------------------------

passo "reinício do programa; o estoque devolvido uma só vez"
reinicia
if [ -n "$CANCELADA" ]; then
  confere "estoque do produto $PRODUTO no VELK após o reinício" "$ESTOQUE_ANTES" "$(estoque_velk $PRODUTO)"
  passo "o resumo do caixa sem a venda cancelada"
  tecla "$TELA" ctrl+s
  espera_janela "Lançar Sangria (-)"
  SANGRIA=$E2E_JANELA
  tecla "$SANGRIA" Tab
  ESPERADO=$(em_reais "$(awk -v a="$TOTAL_DEPOIS" -v v="$CAIXA_VENDA1" 'BEGIN { printf "%.2f", a - v }')")
  confere "total em caixa após o cancelamento" "$ESPERADO" "$(texto_do_campo "$SANGRIA" "$ESPERADO")"
  foto "sangria-sem-cancelada"
  tecla "$SANGRIA" Escape
  espera_sumir "$SANGRIA"
fi

passo "F1 e backup pelo menu"
CHAVES=$(sql "$FRENTE" "SELECT TRIM(CHAVE_NFCE) FROM VENDAS WHERE CHAVE_NFCE IS NOT NULL AND CAST(DATA_HORA_VEN AS DATE) = CURRENT_DATE AND COALESCE(NFCE_STATUS, '') <> 'Inutilizada' ORDER BY COD_VEN")
echo "    NFC-e do dia: $(printf '%s' "$CHAVES" | tr '\n' ' ')"
tecla "$TELA" F1
espera_sumir "$TELA"
espera_menu_principal
antes=$(janelas_agora)
# The picture buttons in their tab order: Leituras, Movimentos, Processos,
# Opções, Backup.
tecla "$MENU" Tab Tab Tab Tab space
espera_janela_nova "$E2E_ESPERA" $antes
foto "confirmacao-backup"
E2E_VIVO="$E2E_PROGRAMA/BackupVELK"
tecla "$E2E_JANELA" alt+s
espera_ate "$E2E_ESPERA" "janela \"Backup VELK FRENTE v...\"" janela_com_prefixo "Backup VELK FRENTE v"
BACKUP=$E2E_JANELA
foto "backup"
# Its "Executar backup agora" takes no keyboard focus: a click on it.
clica "$BACKUP" 310 340
espera_ate "$E2E_ESPERA" "VELK_NFCe encerrado" eval '! e2e_rodando "$E2E_PROGRAMA/VELK_NFCe"'
CAIXA=$(sql "$FRENTE" "SELECT MAX(COD_CAI) FROM ABRE_FECHA_CAIXA WHERE COD_USU = 2")
espera_arquivo "$VELK_ROOT/backup/NFCE${CAIXA}_BACKUP_*.zip"
sem_progresso() { [ -z "$(e2e_ids_com_nome "Executando backup VELK")" ]; }
espera_ate "$E2E_ESPERA" "janela de progresso do backup fechada" sem_progresso
espera_janela "VELK Backup"
foto "backup-concluido"
unzip -p "$E2E_ARQUIVO" XML.zip >"$E2E_SAIDA/XML.zip" || falha "sem XML.zip no arquivo do backup"
unzip -l "$E2E_SAIDA/XML.zip" >"$E2E_SAIDA/xml-conteudo.txt" || falha "XML.zip do backup ilegível"
for chave in $CHAVES; do
  confere_contem "XML.zip do backup" " $chave-nfe.xml" "$(cat "$E2E_SAIDA/xml-conteudo.txt")"
done
if [ -n "$CANCELADA" ]; then
  # The cancelled receipt: its event, and its own file still holding the
  # authorisation (status 100 and its protocol).
  confere_contem "XML.zip do backup" " 110111${CHAVE1}01-procEventoNFe.xml" "$(cat "$E2E_SAIDA/xml-conteudo.txt")"
  unzip -p "$E2E_SAIDA/XML.zip" "$CHAVE1-nfe.xml" >"$E2E_SAIDA/backup-cancelada-nfe.xml" ||
    falha "sem $CHAVE1-nfe.xml legível no XML.zip do backup"
  prot_backup() {
    xmllint --xpath "string(//*[local-name()='protNFe']/*[local-name()='infProt']/*[local-name()='$1'])" \
      "$E2E_SAIDA/backup-cancelada-nfe.xml" 2>/dev/null
  }
  confere "protocolo da NFC-e cancelada no backup" "$PROTOCOLO1" "$(prot_backup nProt)"
  confere "situação da NFC-e cancelada no backup" "100" "$(prot_backup cStat)"
fi
tecla "$E2E_JANELA" Return
E2E_VIVO=

# brindor_compara PASTA NOME: Brindor started from the program folder, the
# day typed as the period and PASTA as the folder, compared by keyboard; its
# "Informações" in $MEMO_BRINDOR and $E2E_SAIDA/NOME-informacoes.txt; Brindor closed.
brindor_compara() {
  local pasta=$1 nome=$2 hoje
  hoje=$(date +%d%m%Y)
  inicia_grupo "$E2E_PROGRAMA/Brindor"
  E2E_VIVO="$E2E_PROGRAMA/Brindor"
  espera_ate "$E2E_ESPERA" "janela \"VELK BRINDOR v...\"" janela_com_prefixo "VELK BRINDOR v"
  BRINDOR=$E2E_JANELA
  foto "$nome"
  # The period's first date clicked (its text at 600 x 60 of the window) and
  # both dates typed as written: a date's last section hands Tab on, to the
  # second date and then to the folder.
  clica "$BRINDOR" 600 60
  digita "$BRINDOR" "$hoje"
  tecla "$BRINDOR" Tab
  digita "$BRINDOR" "$hoje"
  tecla "$BRINDOR" Tab ctrl+a
  digita "$BRINDOR" "$pasta"
  foto "$nome-periodo"
  # Back over the two dates' sections (year, month, day each) to "Comparar BD
  # x XML", pressed with the space bar.
  tecla "$BRINDOR" shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
  espera_ate "$E2E_ESPERA" "painel do resultado do Brindor" painel_brindor
  foto "$nome-comparado"
  # The period typed is the one the comparison used and stored.
  confere "início do período do Brindor" "$(date +%d/%m/%Y)" \
    "$(sed -n 's/^DATA_INI=//p' "$VELK_ROOT/c/Windows/Conf.ini" | tr -d '\r')"
  confere "fim do período do Brindor" "$(date +%d/%m/%Y)" \
    "$(sed -n 's/^DATA_FIN=//p' "$VELK_ROOT/c/Windows/Conf.ini" | tr -d '\r')"
  # "Informações" (its text at 700 x 300 of the window), copied as the clerk
  # copies it.
  clica "$BRINDOR" 700 300
  MEMO_BRINDOR=$(texto_do_campo "$BRINDOR")
  printf '%s\n' "$MEMO_BRINDOR" >"$E2E_SAIDA/$nome-informacoes.txt"
  tecla "$BRINDOR" alt+s
  E2E_VIVO=
  espera_ate "$E2E_ESPERA" "Brindor encerrado" eval '! e2e_rodando "$E2E_PROGRAMA/Brindor"'
}

# The summary panel (light blue) shows at the end of the comparison.
painel_brindor() {
  import -display "$DISPLAY" -window "$BRINDOR" "$E2E_TMP/brindor.png" 2>/dev/null &&
    convert "$E2E_TMP/brindor.png" -format %c histogram:info:- 2>/dev/null | grep '#ADD8E6' >/dev/null
}

# ---- 6. The comparison tool ---------------------------------------------------------------

passo "Brindor: a pasta do dia sem a NFC-e da DAV, comparada por teclado"
NUMERO2=$(coluna_venda "$VENDA2" "NFCE_NUM")
VALOR2=$(em_reais "$(coluna_venda "$VENDA2" "CAST(TOTAL_VEN AS NUMERIC(18,2))")")
COPIA_DIA="$E2E_TMP/nfce-do-dia"
mkdir -p "$COPIA_DIA"
cp "$(dirname "$XML2")"/*.xml "$COPIA_DIA/"
rm -f "$COPIA_DIA/$CHAVE2"-*.xml
echo "    $(find "$COPIA_DIA" -name '*.xml' | wc -l) arquivos, sem os da NFC-e $NUMERO2 ($VALOR2)"
# Another company's copy of the basket's receipt, the shop's key kept and
# another total, named so that it is read first: named as such, it counts
# for nothing.
CNPJ_OUTRO=99888777000166
CHAVE_CESTA=$(coluna_venda "$VENDA_CESTA" "TRIM(CHAVE_NFCE)")
sed -e "s#<emit><CNPJ>[0-9]*</CNPJ><xNome>[^<]*</xNome>#<emit><CNPJ>$CNPJ_OUTRO</CNPJ><xNome>OUTRA EMPRESA LTDA</xNome>#" \
  -e 's#<vNF>[^<]*</vNF>#<vNF>999.99</vNF>#' \
  "$COPIA_DIA/$CHAVE_CESTA-nfe.xml" >"$COPIA_DIA/0-outro-emitente.xml"
grep -q "<emit><CNPJ>$CNPJ_OUTRO</CNPJ>" "$COPIA_DIA/0-outro-emitente.xml" ||
  falha "a cópia de outro emitente não foi feita de $CHAVE_CESTA-nfe.xml"
confere "primeiro arquivo da pasta copiada" "0-outro-emitente.xml" \
  "$(find "$COPIA_DIA" -name '*.xml' -printf '%f\n' | LC_ALL=C sort -f | head -n 1)"
brindor_compara "$COPIA_DIA" "brindor"
# The receipt missing, its value the difference.
confere_contem "Informações do Brindor" "XML não encontrado: NFC-e:$NUMERO2     Valor: $VALOR2" "$MEMO_BRINDOR"
confere_contem "Informações do Brindor" "COM DIFERENÇA:" "$MEMO_BRINDOR"
confere_contem "Informações do Brindor" "  DIFERENÇA: $VALOR2  Reg.: 1" "$MEMO_BRINDOR"
confere_contem "Informações do Brindor" \
  "XML de outro emitente: 0-outro-emitente.xml  Chave: $CHAVE_CESTA  CNPJ: $CNPJ_OUTRO  OUTRA EMPRESA LTDA" "$MEMO_BRINDOR"

# ---- 7. Brindor on the whole day, a first try left in the folder ------------------------
# The day's folder as the shop keeps it (every receipt, the cancellation's
# event beside the cancelled one) with a first try's leftover of the basket's
# number in it: the signed document of another key, no protocol, written
# before the number was authorised. Read as the authority holds the folder,
# the leftover is named and counts for nothing, the cancelled receipt is
# cancelled, and the day agrees with its sales.

# chave_com_cnf CHAVE CNF: the key with its eight-digit code replaced and
# its check digit computed again (modulo 11, weights 2 to 9 from the right).
chave_com_cnf() {
  awk -v k="${1:0:35}$2" 'BEGIN {
    s = 0; p = 2
    for (i = length(k); i >= 1; i--) { s += substr(k, i, 1) * p; p = (p == 9) ? 2 : p + 1 }
    d = 11 - s % 11; if (d >= 10) d = 0
    print k d }'
}

passo "Brindor: a pasta do dia inteira, com uma primeira tentativa sem protocolo: SEM DIFERENÇA"
PASTA_DIA="$E2E_TMP/nfce-do-dia-inteira"
mkdir -p "$PASTA_DIA"
cp "$(dirname "$XML2")"/*.xml "$PASTA_DIA/"
if [ -n "$CANCELADA" ]; then
  EVENTO1=$(find "$E2E_PROGRAMA/NFCe" -name "110111${CHAVE1}*-procEventoNFe.xml" -print -quit)
  [ -n "$EVENTO1" ] || falha "sem o evento de cancelamento da NFC-e $NUMERO1 em NFCe"
  echo "    evento do cancelamento: ${EVENTO1#"$E2E_PROGRAMA"/}"
  cp -n "$EVENTO1" "$PASTA_DIA/"
fi
CNF_SOBRA=$(printf '%08d' $(((10#${CHAVE_CESTA:35:8} + 1) % 100000000)))
CHAVE_SOBRA=$(chave_com_cnf "$CHAVE_CESTA" "$CNF_SOBRA")
# The basket's signed document alone (no nfeProc, no protNFe), its key and
# code changed: what a first try leaves when the number is later authorised
# under another key.
perl -0ne 'print $1 if m{(<NFe[ >].*?</NFe>)}s' "$PASTA_DIA/$CHAVE_CESTA-nfe.xml" |
  sed -e "s#Id=\"NFe$CHAVE_CESTA\"#Id=\"NFe$CHAVE_SOBRA\"#" \
    -e "s#<cNF>${CHAVE_CESTA:35:8}</cNF>#<cNF>$CNF_SOBRA</cNF>#" \
    -e "s#<cDV>${CHAVE_CESTA:43:1}</cDV>#<cDV>${CHAVE_SOBRA:43:1}</cDV>#" \
    >"$PASTA_DIA/$CHAVE_SOBRA-nfe.xml"
grep -q "Id=\"NFe$CHAVE_SOBRA\"" "$PASTA_DIA/$CHAVE_SOBRA-nfe.xml" && ! grep -q "protNFe" "$PASTA_DIA/$CHAVE_SOBRA-nfe.xml" ||
  falha "a primeira tentativa não foi feita de $CHAVE_CESTA-nfe.xml"
confere "tpEmis da primeira tentativa" "1" \
  "$(xmllint --xpath 'string(//*[local-name()="ide"]/*[local-name()="tpEmis"])' "$PASTA_DIA/$CHAVE_SOBRA-nfe.xml")"
cp "$PASTA_DIA/$CHAVE_SOBRA-nfe.xml" "$E2E_SAIDA/primeira-tentativa-nfe.xml"
echo "    $(find "$PASTA_DIA" -name '*.xml' | wc -l) arquivos; primeira tentativa da NFC-e $NUMERO_CESTA: $CHAVE_SOBRA"
brindor_compara "$PASTA_DIA" "brindor-dia"
confere_contem "Informações do Brindor (dia inteiro)" "SEM DIFERENÇA:" "$MEMO_BRINDOR"
confere_contem "Informações do Brindor (dia inteiro)" \
  "NFC-e $NUMERO_CESTA sem protocolo (chave $CHAVE_SOBRA) não é NFC-e emitida" "$MEMO_BRINDOR"
case "$MEMO_BRINDOR" in
*"NFC-e sem venda no período"* | *"XML não encontrado"*)
  falha "o Brindor não casa o dia com as suas vendas (brindor-dia-informacoes.txt)"
  ;;
esac

# ---- 8. The day rebuilt from its own folder ------------------------------------------------
# The terminal's database emptied of the day's receipts (the road's own copy,
# thrown away at its end), then the manager's support window "Importar XML"
# over the program's whole NFCe folder, as a technician rebuilds a terminal
# whose database was lost: every receipt of the day back with its total, the
# cancelled one cancelled (no money), the day's total unchanged.
passo "reconstrução: as NFC-e do dia apagadas do banco do terminal"
# The day's receipts as the day left them: key, cancelled mark and total.
FILTRO_DIA="CHAVE_NFCE IS NOT NULL AND COALESCE(NFCE_STATUS, '') <> 'Inutilizada' AND CAST(DATA_HORA_VEN AS DATE) = CURRENT_DATE"
recibos_do_dia() {
  sql "$FRENTE" "SELECT TRIM(CHAVE_NFCE) || ' ' || CANCELADA_VEN || ' ' || CAST(TOTAL_VEN AS NUMERIC(18,2))
    FROM VENDAS WHERE $1 ORDER BY CHAVE_NFCE"
}
total_do_dia() {
  sql "$FRENTE" "SELECT COUNT(*) || ' ' || CAST(COALESCE(SUM(TOTAL_VEN), 0) AS NUMERIC(18,2)) FROM VENDAS
    WHERE $1 AND CANCELADA_VEN = 0"
}
RECIBOS_ANTES=$(recibos_do_dia "$FILTRO_DIA")
TOTAL_DIA_ANTES=$(total_do_dia "$FILTRO_DIA")
printf '%s\n' "$RECIBOS_ANTES" >"$E2E_SAIDA/reconstrucao-antes.txt"
CHAVES_IN=$(printf '%s\n' "$RECIBOS_ANTES" | awk '{ printf "%s'\''%s'\''", (NR > 1 ? ", " : ""), $1 }')
echo "    $(printf '%s\n' "$RECIBOS_ANTES" | wc -l) NFC-e, não canceladas e total: $TOTAL_DIA_ANTES"
# The program is closed (the backup ended it): nothing holds the rows.
e2e_rodando "$E2E_PROGRAMA/VELK_NFCe" && falha "o VELK_NFCe ainda roda antes da reconstrução"
sql "$FRENTE" "DELETE FROM ITENS_VENDA WHERE COD_VEN IN (SELECT COD_VEN FROM VENDAS WHERE $FILTRO_DIA);
  DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA IN (SELECT COD_VEN FROM VENDAS WHERE $FILTRO_DIA);
  DELETE FROM CONTAS_RECEBER WHERE COD_VENDA IN (SELECT COD_VEN FROM VENDAS WHERE $FILTRO_DIA);
  DELETE FROM VENDAS WHERE $FILTRO_DIA; COMMIT" >"$E2E_SAIDA/reconstrucao-apaga.txt"
confere "NFC-e do dia no banco após apagar" "0" \
  "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE CHAVE_NFCE IN ($CHAVES_IN)")"

passo "reconstrução: gerenciador, Suporte, Importar XML da pasta NFCe do programa"
# The support button shows to the installation's support user: MARIA made
# so in the installation's settings for this part of the day.
sed -i 's/^\[Seguranca\]$/[Seguranca]\nCodSuporte=2/' "$VELK_ROOT/etc/velk.ini"
grep -q '^CodSuporte=2$' "$VELK_ROOT/etc/velk.ini" || falha "CodSuporte não gravado em etc/velk.ini"
inicia_grupo "$E2E_PROGRAMA/VELK_NFCe"
PDV=$E2E_ULTIMO_PID
E2E_VIVO="$E2E_PROGRAMA/VELK_NFCe"
entra
tecla "$TELA" F8
espera_janela "$TITULO_GERENCIADOR"
GER=$E2E_JANELA
read -r gx gy gw gh <<<"$(geometria "$GER")"
# "Suporte" (at 965 x 41 of the layout), then its "Importar XML" (909 x 585).
read -r px py <<<"$(ponto_gerenciador 965 41)"
clica "$GER" "$px" "$py"
foto "reconstrucao-suporte"
read -r px py <<<"$(ponto_gerenciador 909 585)"
clica "$GER" "$px" "$py"
espera_janela "VELK NFC-e - Importa XML"
IMPORTA=$E2E_JANELA
# The folder typed whole: Enter lists it (the field has the keyboard).
digita "$IMPORTA" "$E2E_PROGRAMA/NFCe"
tecla "$IMPORTA" Return
foto "reconstrucao-lista"
# "Importar" at 470 x 452 of the window's designed 640 x 480.
read -r _ _ iw ih <<<"$(geometria "$IMPORTA")"
antes=$(janelas_agora)
clica "$IMPORTA" $((470 * iw / 640)) $((452 * ih / 480))
# shellcheck disable=SC2086
espera_janela_nova "$E2E_ESPERA" $antes
echo "    mensagem: $(nome_janela "$E2E_JANELA")"
foto "reconstrucao-importada"
tecla "$E2E_JANELA" Return
espera_sumir "$E2E_JANELA"
foto "reconstrucao-erros"
tecla "$IMPORTA" Escape
espera_sumir "$IMPORTA"
tecla "$GER" Escape
espera_sumir "$GER"
RECIBOS_DEPOIS=$(recibos_do_dia "CHAVE_NFCE IN ($CHAVES_IN)")
printf '%s\n' "$RECIBOS_DEPOIS" >"$E2E_SAIDA/reconstrucao-depois.txt"
confere "NFC-e do dia reconstruídas (chave, cancelada, total)" "$RECIBOS_ANTES" "$RECIBOS_DEPOIS"
if [ -n "$CANCELADA" ]; then
  confere "NFC-e cancelada $NUMERO1 reconstruída" "1 Cancelada" \
    "$(sql "$FRENTE" "SELECT CANCELADA_VEN || ' ' || TRIM(NFCE_STATUS) FROM VENDAS WHERE CHAVE_NFCE = '$CHAVE1'")"
fi
confere "total do dia reconstruído (NFC-e e valor)" "$TOTAL_DIA_ANTES" "$(total_do_dia "CHAVE_NFCE IN ($CHAVES_IN)")"
E2E_VIVO=
kill -TERM -- "-$PDV" 2>/dev/null || true
e2e_espera_fim "$PDV" "$E2E_ESPERA" || falha "o programa não terminou em ${E2E_ESPERA}s"

if [ ${#DIA_FALHAS[@]} -gt 0 ]; then
  falha "$(printf '%s; ' "${DIA_FALHAS[@]}")"
fi
