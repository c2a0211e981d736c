{ Reference values for the codecs in foundation/, computed by the Free Pascal runtime.
  Regenerate with:
    fpc -Mdelphi -opascal_values pascal_values.pas && ./pascal_values > pascal_values.txt
  Lines:
    "real48 <decimal> <6 bytes> <8 bytes>": a 6-byte real and the double Free Pascal's
      Real2Double makes of it. Free Pascal converts only from the 6-byte real, so the six
      bytes are the decimal rounded to 39 fraction bits (ties to even) with exact rational
      arithmetic (Python's fractions module); the runtime's decoding checks them.
    "datetime <y-m-d h:m:s.ms> <8 bytes>": EncodeDate + EncodeTime.
    "currency <decimal> <8 bytes>": the Currency value. }
program pascal_values;

uses SysUtils, DateUtils;

procedure Hex(const Bytes; Count: Integer);
var
  P: PByte;
  I: Integer;
begin
  P := @Bytes;
  for I := 0 to Count - 1 do
    Write(' ', LowerCase(IntToHex(P[I], 2)));
  WriteLn;
end;

procedure R48(const Text: string; const Bytes: array of Byte);
var
  R: Real48;
  D: Double;
  I: Integer;
begin
  for I := 0 to 5 do
    PByte(@R)[I] := Bytes[I];
  D := Real2Double(R);
  Write('real48 ', Text);
  for I := 0 to 5 do
    Write(' ', LowerCase(IntToHex(Bytes[I], 2)));
  Hex(D, 8);
end;

procedure DT(Y, M, D, H, N, S, Ms: Word);
var
  T: TDateTime;
begin
  T := EncodeDate(Y, M, D);
  if T < 0 then
    T := T - EncodeTime(H, N, S, Ms)
  else
    T := T + EncodeTime(H, N, S, Ms);
  Write(Format('datetime %.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d', [Y, M, D, H, N, S, Ms]));
  Hex(T, 8);
end;

procedure Cur(const Text: string; Value: Currency);
begin
  Write('currency ', Text);
  Hex(Value, 8);
end;

begin
  R48('0', [$00, $00, $00, $00, $00, $00]);
  R48('1', [$81, $00, $00, $00, $00, $00]);
  R48('-1', [$81, $00, $00, $00, $00, $80]);
  R48('0.5', [$80, $00, $00, $00, $00, $00]);
  R48('2', [$82, $00, $00, $00, $00, $00]);
  R48('0.1', [$7d, $cd, $cc, $cc, $cc, $4c]);
  R48('-0.12', [$7d, $29, $5c, $8f, $c2, $f5]);
  R48('1.23', [$81, $0a, $d7, $a3, $70, $1d]);
  R48('12.345', [$84, $52, $b8, $1e, $85, $45]);
  R48('100', [$87, $00, $00, $00, $00, $48]);
  R48('1234567.89', [$95, $b8, $1e, $3f, $b4, $16]);
  R48('-98765.4321', [$91, $0e, $4f, $b7, $e6, $c0]);
  R48('3.14159265358979', [$82, $21, $a2, $da, $0f, $49]);
  R48('1e30', [$e4, $04, $cd, $c9, $f2, $49]);
  R48('1e-30', [$1d, $5e, $f7, $5f, $42, $22]);
  DT(1899, 12, 30, 0, 0, 0, 0);
  DT(1899, 12, 29, 6, 0, 0, 0);
  DT(1900, 1, 1, 12, 0, 0, 0);
  DT(1970, 1, 1, 0, 0, 0, 0);
  DT(2000, 2, 29, 23, 59, 59, 999);
  DT(2004, 7, 15, 8, 30, 15, 250);
  DT(2024, 12, 31, 18, 45, 0, 0);
  DT(1800, 6, 1, 18, 0, 0, 0);
  Cur('0', 0);
  Cur('1', 1);
  Cur('-1', -1);
  Cur('0.0001', 0.0001);
  Cur('12.34', 12.34);
  Cur('-9876.5432', -9876.5432);
  Cur('922337203685477.5807', 922337203685477.5807);
end.
