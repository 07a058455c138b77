# integer parameters

		 
x
# real parameters
# text parameters
a b c d Param_Id= Data_Path=
