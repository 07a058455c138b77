# integer parameters
n Number_of_cells 8 1 16 8 Param_Id=2 Data_Path=pack.n
k Count 3 1 5 3 Param_Id=2
# real parameters
r Radius 2*pi 0 10 1 m Data_Path=r
# text parameters
t Title été x  
