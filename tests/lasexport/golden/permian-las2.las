~VERSION INFORMATION
VERS.     2.0     :CWLS LOG ASCII STANDARD -VERSION 2.0
WRAP.     NO     :ONE LINE PER DEPTH STEP
DLM .                        SPACE  : DELIMITING CHARACTER BETWEEN DATA COLUMNS
~WELL INFORMATION
#MNEM.UNIT     DATA     DESCRIPTION OF MNEMONIC
#----- ----     ----------     --------------------------
STRT.FT     7500.0000     :START DEPTH
STOP.FT     7502.0000     :STOP DEPTH
STEP.FT     0.00000     :STEP
NULL.     -999.2500     :NULL VALUE
COMP.     Halveron Resources Ltd.     :COMPANY
WELL.     HALVERON PERMIAN 14-2H     :WELL
FLD.     SPRABERRY (TREND AREA)     :FIELD
LOC.     Section 14, Block 40, T-2-S     :LOCATION
BTMHL.     14-2H     :BOTTOM HOLE LOCATION
KB.     2865     :KELLY BUSHING ELEVATION
GL.          :GROUND ELEVATION
CTRY.     US     : COUNTRY
STAT.     TX     :STATE
CNTY.     Midland     :COUNTY
SRVC.           :SERVICE COMPANY
DATE.     14-12-2026     :LOG DATE     DD/MM/YYYY
API.     42-329-40122-00-00     : API Number
LATI.DEG     31.98841     : Latitude  
LONG.DEG     102.07792     : Longitude  
GDAT.     NAD83     : Geodetic Datum
~CURVE INFORMATION
#MNEM.UNIT     API CODES     CURVE DESCRIPTION
#----- ----     ----------     --------------------------
DEPT.FT  001   :1 Depths are in Measured Depth (MD)
SSL.FT  745   :2 Sub Seal Level
DT.US/F          :3
SP.MV          :4
~ASCII DEPT     SSL     DT     SP     
7500.0000     -4635.0000     88.5000     -999.2500     
7500.5000     -4635.5000     90.0000     -45.0000     
7501.0000     -4636.0000     -999.2500     -40.0000     
7502.0000     -4637.0000     91.2500     -999.2500     
